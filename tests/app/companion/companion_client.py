#!/usr/bin/env python3
"""A small companion client: walks a document's outline, reads a page's words, adds a word
and deletes it again, checking each answer as the companion application would.

Usage: companion_client.py --port PORT --title DOCUMENT_TITLE [--host 127.0.0.1]
Exits 0 when every step answered as expected; prints what it saw.
"""

import argparse
import json
import sys
import urllib.error
import urllib.request


class Failure(Exception):
    pass


class Companion:
    def __init__(self, host, port):
        self.base = "http://%s:%d" % (host, port)

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode("utf-8")
        request = urllib.request.Request(self.base + path, data=data, method=method)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(request, timeout=30) as reply:
                status, raw = reply.status, reply.read()
        except urllib.error.HTTPError as error:
            status, raw = error.code, error.read()
        return status, (json.loads(raw.decode("utf-8")) if raw else None)

    def get(self, path):
        status, body = self.call("GET", path)
        if status != 200:
            raise Failure("GET %s answered %d" % (path, status))
        return body


def expect(condition, message):
    if not condition:
        raise Failure(message)


def pages_of(node, depth=0, lines=None, pages=None):
    """The pages of a tree node in reading order, and the outline as indented lines."""
    lines = [] if lines is None else lines
    pages = [] if pages is None else pages
    lines.append("%s%s %s" % ("  " * depth, node.get("type"), node.get("title")))
    if node.get("type") == "page":
        expect("children" not in node, "a page has no children")
        pages.append(node)
    for child in node.get("children", []):
        pages_of(child, depth + 1, lines, pages)
    return lines, pages


def word_texts(companion, page_id):
    body = companion.get("/rest/Page/%s/words?sortBy=sourceWord" % page_id)
    expect(body.get("count") == len(body.get("data", [])), "the count is the number of words")
    return [word.get("sourceWord") for word in body["data"]]


def run(companion, title):
    documents = companion.get("/rest/Document?sortBy=title")["data"]
    document = next((d for d in documents if d.get("title") == title), None)
    expect(document is not None, "no document titled %r" % title)

    tree = companion.get("/rest/Document/%s/structure" % document["objectID"])["data"]
    expect(tree.get("type") == "chapter", "the root is a chapter")
    lines, pages = pages_of(tree)
    print("outline:")
    print("\n".join("  " + line for line in lines))
    expect(pages, "the document has pages")

    page = next((p for p in pages if word_texts(companion, p["objectID"])), pages[0])
    before = word_texts(companion, page["objectID"])
    print("page %s %r: %s" % (page["objectID"], page.get("title"), ", ".join(before)))

    status, created = companion.call(
        "POST", "/rest/Word",
        [{"sourceWord": "companion", "targetWord": "Begleiter", "pageId": page["objectID"]}])
    expect(status == 200 and created.get("status") == "OK", "the word was not created: %r" % created)
    word_id = created["data"][0]["objectID"]
    expect(word_id.startswith("p"), "the new word has a permanent identifier")
    print("added %s" % word_id)
    expect(sorted(before + ["companion"]) == word_texts(companion, page["objectID"]),
           "the page lists the new word")

    status, body = companion.call("DELETE", "/rest/Word/%s" % word_id)
    expect(status == 200 and body is None, "the delete answered %d %r" % (status, body))
    expect(word_texts(companion, page["objectID"]) == before, "the page is as it was")
    status, body = companion.call("DELETE", "/rest/Word/%s" % word_id)
    expect(status == 200 and body.get("statusCode") == "404", "a second delete finds nothing")
    print("deleted %s" % word_id)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--title", required=True)
    arguments = parser.parse_args()
    try:
        run(Companion(arguments.host, arguments.port), arguments.title)
    except (Failure, OSError, ValueError, KeyError) as error:
        print("companion client failed: %s" % error, file=sys.stderr)
        return 1
    print("companion client done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
