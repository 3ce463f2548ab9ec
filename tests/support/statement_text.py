"""Builds expected statement texts from their lines and indentation, for byte comparisons."""


def statement(lines, tail):
    """`lines` are (indent, text) pairs, a text of "" being an empty line; the text starts with a
    newline, every line ends with one, and `tail` blanks close it."""
    out = "\n"
    for indent, line in lines:
        out += (" " * indent + line if line else "") + "\n"
    return out + " " * tail
