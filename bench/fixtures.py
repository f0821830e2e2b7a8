"""The benchmarks' generated inputs, the same in every piece that uses them.

tree DIR     100,000 files of 0 to 2,999 bytes in 2,000 folders two levels deep
archive DIR  3,000 files of 70,000 bytes in 40 folders, half compressible text, half random bytes
"""
import os
import random
import sys


def tree(root):
    for i in range(100000):
        d = os.path.join(root, "a%02d" % (i % 50), "b%02d" % (i // 50 % 40))
        if i < 2000:
            os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "f%06d" % i), "wb") as f:
            f.write(b"x" * (i % 3000))


def archive(root):
    random.seed(7)
    words = b"launcher product archive folder entry version install "
    for i in range(3000):
        d = os.path.join(root, "d%02d" % (i % 40))
        os.makedirs(d, exist_ok=True)
        size = 70000
        data = os.urandom(size) if i % 2 else (words * (size // len(words) + 1))[:size]
        with open(os.path.join(d, "f%04d.bin" % i), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    {"tree": tree, "archive": archive}[sys.argv[1]](sys.argv[2])
