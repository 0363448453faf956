#!/usr/bin/env python3
"""Collects the JSON-looking string literals of unit tests into a fuzz corpus.

Usage: seeds-from-tests.py [--any] OUTPUT_DIR TEST_FILE...
Raw strings R"(...)" and R"tag(...)tag" and ordinary literals (adjacent ones joined)
whose text starts with "{" or "[" (with --any: every literal that is not empty, for a
parser of text rather than JSON) become one file each, named by their content's hash.
"""
import hashlib
import os
import re
import sys

RAW = re.compile(r'R"([A-Za-z_]*)\((.*?)\)\1"', re.S)
PLAIN = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def unescape(text):
    return text.encode('latin-1', 'backslashreplace').decode('unicode_escape').encode('latin-1', 'replace')


def literals(source):
    for match in RAW.finditer(source):
        yield match.group(2).encode('utf-8')
    stripped = RAW.sub('""', source)
    # Adjacent ordinary literals form one string.
    for run in re.finditer(r'(?:"(?:[^"\\\n]|\\.)*"\s*)+', stripped):
        parts = PLAIN.findall(run.group(0))
        try:
            yield b''.join(bytes(p, 'utf-8').decode('unicode_escape').encode('utf-8') for p in parts)
        except (UnicodeDecodeError, UnicodeEncodeError):
            continue


def main():
    args = sys.argv[1:]
    any_text = args[:1] == ['--any']
    if any_text:
        args = args[1:]
    out = args[0]
    os.makedirs(out, exist_ok=True)
    count = 0
    for path in args[1:]:
        with open(path, encoding='utf-8') as f:
            source = f.read()
        for text in literals(source):
            if not (text.strip() if any_text else text.strip()[:1] in (b'{', b'[')):
                continue
            name = hashlib.sha1(text).hexdigest()[:16]
            with open(os.path.join(out, name), 'wb') as f:
                f.write(text)
            count += 1
    print(f'{out}: {count} literals')


if __name__ == '__main__':
    main()
