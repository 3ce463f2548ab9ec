package graphtest;

import java.io.IOException;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.Comparator;
import java.util.Map;
import java.util.stream.Stream;

import org.neo4j.configuration.GraphDatabaseInternalSettings;
import org.neo4j.configuration.GraphDatabaseSettings;
import org.neo4j.configuration.connectors.BoltConnector;
import org.neo4j.configuration.connectors.HttpConnector;
import org.neo4j.configuration.connectors.HttpsConnector;
import org.neo4j.configuration.helpers.SocketAddress;
import org.neo4j.dbms.api.DatabaseManagementService;
import org.neo4j.dbms.api.DatabaseManagementServiceBuilder;
import org.neo4j.graphdb.config.Setting;
import org.neo4j.io.ByteUnit;

/**
 * A throwaway Neo4j for tests: Bolt on 127.0.0.1 only, no auth, data in a
 * temporary directory. Prints {@code bolt://127.0.0.1:PORT} on stdout once it
 * accepts connections, and stops (deleting its data) on end of stdin or SIGTERM.
 */
public final class Neo4jServer {
    private static final String HOST = "127.0.0.1";

    private static volatile DatabaseManagementService dbms;

    public static void main(String[] args) throws Exception {
        // Stdout carries the address line and nothing else.
        PrintStream out = System.out;
        System.setOut(System.err);

        Path home = Files.createTempDirectory("graph-neo4j-");
        Runtime.getRuntime().addShutdownHook(new Thread(() -> stop(home), "neo4j-stop"));

        int port = freePort();
        dbms = new DatabaseManagementServiceBuilder(home)
                .setConfig(GraphDatabaseSettings.default_listen_address, new SocketAddress(HOST))
                .setConfig(BoltConnector.enabled, true)
                .setConfig(BoltConnector.listen_address, new SocketAddress(HOST, port))
                // Routing tables name this address, so that a neo4j:// driver stays on it.
                .setConfig(GraphDatabaseSettings.default_advertised_address, new SocketAddress(HOST))
                .setConfig(BoltConnector.advertised_address, new SocketAddress(HOST, port))
                .setConfig(BoltConnector.encryption_level, BoltConnector.EncryptionLevel.DISABLED)
                .setConfig(HttpConnector.enabled, false)
                .setConfig(HttpsConnector.enabled, false)
                .setConfig(GraphDatabaseSettings.auth_enabled, false)
                .setConfig(GraphDatabaseSettings.udc_enabled, false)
                .setConfig(GraphDatabaseSettings.pagecache_memory, ByteUnit.mebiBytes(64))
                // Nothing to drain on a test server: stop in well under a second.
                .setConfig(noQuietPeriod())
                .setConfig(GraphDatabaseSettings.shutdown_transaction_end_timeout, Duration.ofSeconds(2))
                .build();

        if (!dbms.database(GraphDatabaseSettings.DEFAULT_DATABASE_NAME).isAvailable(60_000)
                || !accepts(port)) {
            System.err.println("neo4j did not become ready");
            System.exit(1);
        }
        out.println("bolt://" + HOST + ":" + port);
        out.flush();

        while (System.in.read() != -1) {
            // Run until the parent closes our stdin.
        }
        System.exit(0);
    }

    /**
     * Bolt's shutdown quiet period, set to zero. It is a number of seconds on 5.x
     * servers and a Duration on later ones, so the value follows the setting's type.
     */
    private static Map<Setting<?>, Object> noQuietPeriod() {
        Setting<?> quiet = GraphDatabaseInternalSettings.netty_server_shutdown_quiet_period;
        Object zero = quiet.defaultValue() instanceof Duration ? Duration.ZERO : (Object) 0;
        return Map.of(quiet, zero);
    }

    private static int freePort() throws IOException {
        try (ServerSocket socket = new ServerSocket(0, 1, InetAddress.getByName(HOST))) {
            return socket.getLocalPort();
        }
    }

    private static boolean accepts(int port) throws InterruptedException {
        for (int i = 0; i < 100; i++) {
            try (Socket socket = new Socket()) {
                socket.connect(new InetSocketAddress(HOST, port), 1000);
                return true;
            } catch (IOException e) {
                Thread.sleep(100);
            }
        }
        return false;
    }

    private static void stop(Path home) {
        DatabaseManagementService service = dbms;
        dbms = null;
        if (service != null) {
            try {
                service.shutdown();
            } catch (RuntimeException e) {
                e.printStackTrace();
            }
        }
        try (Stream<Path> paths = Files.walk(home)) {
            paths.sorted(Comparator.reverseOrder()).forEach(path -> {
                try {
                    Files.delete(path);
                } catch (IOException e) {
                    throw new UncheckedIOException(e);
                }
            });
        } catch (IOException | UncheckedIOException e) {
            e.printStackTrace();
        }
    }
}
