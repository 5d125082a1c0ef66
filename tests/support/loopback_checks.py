"""What a route may ask the loopback server to check or compute per request,
as the real service does: a request signature it recomputes with the
service's secret (a wrong one gets the route's refusal), or an answer whose
addresses it encrypts with the service's key.

A route names one in "check": {"kind": ..., ...}:
  md5_sorted_pairs  the query's `param` must equal the MD5 hex of `secret` +
                    the other name=value pairs (decoded, sorted, joined with
                    nothing between) + `secret`
  hmac_md5_query    the query's last member `param` must equal the HMAC-MD5
                    hex, under `key`, of the path, "?" and the query before it
  aes_ecb_urls      every "{{ENC:text}}" in the body becomes the URL-safe
                    base64 of text under AES-128-ECB with PKCS#7 padding and
                    the hex `key`
"""
import base64
import hashlib
import hmac
import re
import subprocess
import urllib.parse


def _pairs(query):
    return urllib.parse.parse_qsl(query, keep_blank_values=True)


def _md5_sorted_pairs(check, request):
    pairs = _pairs(request["query"])
    given = [v for k, v in pairs if k == check["param"]]
    rest = sorted("%s=%s" % (k, v) for k, v in pairs if k != check["param"])
    secret = check["secret"]
    expected = hashlib.md5(
        (secret + "".join(rest) + secret).encode("utf-8")).hexdigest()
    return len(given) == 1 and given[0].lower() == expected


def _hmac_md5_query(check, request):
    query = request["query"]
    marker = "&" + check["param"] + "="
    at = query.rfind(marker)
    if at < 0:
        return False
    signed = request["path"] + "?" + query[:at]
    expected = hmac.new(check["key"].encode("utf-8"), signed.encode("utf-8"),
                        hashlib.md5).hexdigest()
    return query[at + len(marker):] == expected


def _aes_ecb(key_hex, text):
    out = subprocess.run(
        ["openssl", "enc", "-aes-128-ecb", "-K", key_hex, "-nosalt"],
        input=text.encode("utf-8"), capture_output=True, check=True).stdout
    return base64.urlsafe_b64encode(out).decode("ascii")


def apply(route, request):
    """The route to answer with: itself, or its refusal when a check fails."""
    check = route.get("check")
    if not check:
        return route
    kind = check["kind"]
    if kind == "aes_ecb_urls":
        body = re.sub(r"\{\{ENC:(.*?)\}\}",
                      lambda m: _aes_ecb(check["key"], m.group(1)),
                      route.get("body", ""))
        return dict(route, body=body)
    ok = {"md5_sorted_pairs": _md5_sorted_pairs,
          "hmac_md5_query": _hmac_md5_query}[kind](check, request)
    if ok:
        return route
    return {"status": check.get("refusal_status", 200),
            "body": check.get("refusal", "")}
