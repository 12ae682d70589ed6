#!/usr/bin/env python3
"""Writes index.html for the tour: every screenshot of the scenarios in their
order, each with the German caption of the "# Bild: TEXT" line above it.
A "# Gespeichert: TEXT" line stands for the pictures the app itself saved in
that scenario's Screenshots folder (copied next to the others as
NAME_foto_N.png by the tour runner).

    index.py OUTDIR SCENARIO...
"""
import html
import shlex
import sys
from pathlib import Path


def entries(scenario):
    """(file, caption) in script order; a screenshot without caption gets its name."""
    name = scenario.stem
    caption = None
    for raw in scenario.read_text(encoding="utf-8").splitlines():
        line = raw.strip()
        if line.startswith("# Bild:"):
            caption = line[len("# Bild:"):].strip()
        elif line.startswith("# Gespeichert:"):
            text = line[len("# Gespeichert:"):].strip()
            yield ("saved", name, text)
        elif line.startswith("screenshot "):
            try:
                words = shlex.split(line)
            except ValueError:
                continue
            if len(words) == 2:
                yield ("file", words[1], caption or words[1])
            caption = None


def main():
    out = Path(sys.argv[1])
    figures = []
    for scenario in map(Path, sys.argv[2:]):
        for kind, what, caption in entries(scenario):
            if kind == "file":
                files = [what] if (out / what).is_file() else []
            else:
                files = sorted(p.name for p in out.glob(f"{what}_foto_*.png"))
            for f in files:
                figures.append((f, caption))
    parts = [
        "<!DOCTYPE html>",
        '<html lang="de"><head><meta charset="utf-8"><title>Korva – Rundgang</title>',
        "<style>body{font-family:sans-serif;background:#f4f1ea;margin:2em}"
        "figure{display:inline-block;vertical-align:top;margin:0 1.5em 2em 0;width:270px}"
        "img{width:270px;border:1px solid #bbb}figcaption{margin-top:.4em}</style>",
        "</head><body><h1>Korva – Rundgang</h1>",
    ]
    for i, (f, caption) in enumerate(figures, 1):
        parts.append(
            f'<figure><a href="{html.escape(f)}"><img src="{html.escape(f)}" alt="{html.escape(caption)}"></a>'
            f"<figcaption>{i}. {html.escape(caption)}</figcaption></figure>"
        )
    if not figures:
        parts.append("<p>Keine Bilder: der Rundgang ist vor dem ersten Bild gescheitert.</p>")
    parts.append("</body></html>")
    (out / "index.html").write_text("\n".join(parts) + "\n", encoding="utf-8")
    print(len(figures))


if __name__ == "__main__":
    main()
