#!/usr/bin/env python3
"""Fails when the core includes Qt or the command line includes the window.

Every file compiled into the core library, and every project header it
includes (followed through), must include no Qt header; nothing under
src/cli/ may include from the window's folder.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT = re.compile(r'^(Q[A-Z]\w*|Qt\w*/|qt\w*\.h)')


def includes(path):
    text = path.read_text(encoding='utf-8', errors='replace')
    return INCLUDE.findall(text)


def main():
    src = pathlib.Path(sys.argv[1])
    sources = [pathlib.Path(p) for p in sys.argv[2].split(':') if p]
    problems = []
    seen = set()
    todo = [p if p.is_absolute() else src.parent / p for p in sources]
    while todo:
        path = todo.pop().resolve()
        if path in seen or path.suffix not in ('.cpp', '.h', '.cc', '.hpp'):
            continue
        seen.add(path)
        for kind, name in includes(path):
            if QT.match(name):
                problems.append(f'{path}: core code includes Qt header <{name}>')
            if kind == '"' and (src / name).exists():
                todo.append(src / name)
    for path in sorted((src / 'cli').rglob('*')):
        if path.is_file():
            for _, name in includes(path):
                if name.startswith('app/') or name.startswith('gui/'):
                    problems.append(f'{path}: the command line includes the window\'s {name}')
    if len(seen) < 10:
        problems.append(f'only {len(seen)} core files were checked')
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
