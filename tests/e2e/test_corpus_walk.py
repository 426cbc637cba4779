"""Walking through a handful of files of the shared corpus in a real terminal,
as test_viewer_walk.py walks the samples of data/ (what each key must show is
worked out there); skipped when the corpus is not there."""

import sys

from test_viewer_walk import corpus_main

if __name__ == "__main__":
    sys.exit(corpus_main())
