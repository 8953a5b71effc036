"""read_report over well-formed reports and over the broken ones a cut text makes."""
import pathlib
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the checkout
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from reports import read_report  # noqa: E402

HEAD = b'<?xml version="1.0" encoding="UTF-8"?>\n<testsuites><testsuite name="S">'
TAIL = b"</testsuite></testsuites>\n"


def case(message):
    return (b'<testcase name="t" classname="S" result="completed"><failure message="x">'
            + message + b"</failure></testcase>")


class ReadReport(unittest.TestCase):
    def read(self, data):
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "S.xml"
            path.write_bytes(data)
            return read_report(path)

    def test_reports(self):
        rows = [
            ("well-formed", "0: Saved item 7: Stra\u00dfe".encode(), "0: Saved item 7: Stra\u00dfe"),
            # "é" cut after its first byte by a 40-byte prefix
            ("a character cut in two", b"0: Saved item 8: caf\xc3", "0: Saved item 8: caf\ufffd"),
            ("a control character", b"row\x01 1", "row\ufffd 1"),
            ("both, and text after", b"caf\xc3 \x02 end", "caf\ufffd \ufffd end"),
        ]
        for label, message, expected in rows:
            with self.subTest(label):
                root = self.read(HEAD + case(message) + TAIL)
                failures = [c.find("failure").text for c in root.iter("testcase")]
                self.assertEqual(failures, [expected])

    def test_a_report_broken_otherwise_still_fails(self):
        import xml.etree.ElementTree as ElementTree
        with self.assertRaises(ElementTree.ParseError):
            self.read(HEAD + b"<testcase name='t'>" + TAIL)


if __name__ == "__main__":
    unittest.main()
