"""Reads a GoogleTest or ctest XML report.

GoogleTest writes a failure's message into its report byte for byte: a test
that prints the first bytes of a text may cut a character in two, and the
report is then not well-formed XML. Such a report is read with each broken
byte sequence, and each character XML does not allow, replaced by U+FFFD, so
the failure it records is still listed.
"""
import pathlib
import re
import xml.etree.ElementTree as ElementTree

_NOT_IN_XML = re.compile("[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")
_DECLARATION = re.compile(r"^\s*<\?xml[^>]*\?>")


def read_report(path):
    """The report's root element."""
    data = pathlib.Path(path).read_bytes()
    try:
        return ElementTree.fromstring(data)
    except ElementTree.ParseError:
        text = data.decode("utf-8", "replace")
        # The declaration names the bytes' encoding, which a decoded text no longer has.
        text = _NOT_IN_XML.sub("\ufffd", _DECLARATION.sub("", text, count=1))
        return ElementTree.fromstring(text)
