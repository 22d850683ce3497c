#!/usr/bin/env python3
"""Writes a C++ source that carries files as built-in assets: embed.py OUT NAME=FILE..."""
import sys

def main():
    out, pairs = sys.argv[1], sys.argv[2:]
    parts = ['// Generated at build time: the built-in files of the launcher.',
             '#include "assets.hpp"', '', 'namespace {']
    table = []
    for i, pair in enumerate(pairs):
        name, path = pair.split('=', 1)
        data = open(path, 'rb').read()
        parts.append(f'const unsigned char d{i}[] = {{')
        for off in range(0, len(data), 40):
            parts.append(','.join(str(b) for b in data[off:off + 40]) + ',')
        parts.append('0};')
        table.append(f'    {{"{name}", d{i}, {len(data)}u}},')
    parts += ['}  // namespace', '', 'namespace vq::assets {',
              'const std::vector<Asset>& builtin() {',
              '    static const std::vector<Asset> all = {', *table, '    };',
              '    return all;', '}', '}  // namespace vq::assets', '']
    text = '\n'.join(parts)
    try:
        if open(out).read() == text:
            return
    except OSError:
        pass
    open(out, 'w').write(text)

if __name__ == '__main__':
    main()
