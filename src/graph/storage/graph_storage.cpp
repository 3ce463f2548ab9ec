// GraphStorage(driver, investigation_id=None): keeps the driver and the default investigation id.
#include "operations.hpp"
#include "support/call.hpp"
#include "support/py.hpp"

namespace graph {

namespace {
Ref init(Call& call) {
    PyObject* self = call.arg(0);
    call.state.attributes.write(self, call.names.driver, call.arg(1));
    call.state.attributes.write(self, call.names.investigation_id, call.arg(2));
    return none();
}
} // namespace

const Operation graph_storage_init = {init};

} // namespace graph
