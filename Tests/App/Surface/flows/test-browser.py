#!/usr/bin/env python3
# The browser of the end-to-end flows, run by the application with the sign-in
# URL: it opens the page at the local issuer (trusting only the issuer's test
# authority), then does what the issuer's redirect would do, a GET of the
# loopback callback with a code and the state the URL carried.
import os
import ssl
import sys
import urllib.parse
import urllib.request

url = sys.argv[1]
context = ssl.create_default_context(cafile=os.environ["TESSORY_E2E_TRUST_ANCHOR"])
# Straight to the loopback peers, whatever proxy the environment names.
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=context))
with opener.open(url, timeout=20) as page:
    page.read()
query = urllib.parse.parse_qs(urllib.parse.urlsplit(url).query)
callback = query["redirect_uri"][0] + "?" + urllib.parse.urlencode(
    {"code": os.environ.get("TESSORY_E2E_BROWSER_CODE", "the-code"), "state": query["state"][0]})
with opener.open(callback, timeout=20) as answer:
    print("test-browser: callback answered %d" % answer.status, file=sys.stderr, flush=True)
