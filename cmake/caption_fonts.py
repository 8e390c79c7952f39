#!/usr/bin/env python3
"""Makes the caption fonts the worker's burn-in draws with from the woff2 files the page ships.

Reads the page's @font-face rules (web/common/style/fonts.css), takes each family's woff2 file
from web/node_modules, and writes TrueType files libass and fontconfig can load into the output
folder: a variable font as static instances at the caption weights (600 plain, 700 bold), a
static font as it is. Each file is named so that libass finds it by the family and weight an ASS
style names: name 1 is the family itself, the weight class the instance's weight. The packages'
licence files go to <output>/licenses.

Beside them, caption-metrics.json holds each face's advance widths (in ems, by code point), so
the worker knows how wide a row is drawn and squeezes it as the page's renderer does:
{"faces": [{"family": "Montserrat", "weight": 700, "advances": {"72": 0.7295, ...}}, ...]}

usage: caption_fonts.py <fonts.css> <node_modules> <output folder>
"""
import json
import pathlib
import re
import shutil
import sys

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

# The weights the caption renderer draws with: 600, and 700 for bold.
CAPTION_WEIGHTS = (600, 700)
WEIGHT_NAMES = {400: "Regular", 600: "SemiBold", 700: "Bold"}

FACE_RULE = re.compile(r"@font-face\s*\{(.*?)\}", re.S)


def declared_faces(css):
    """(family, lowest weight, highest weight, package-relative woff2 path) of each rule."""
    faces = []
    for body in FACE_RULE.findall(css):
        family = re.search(r'font-family:\s*"([^"]+)"', body)
        weight = re.search(r"font-weight:\s*(\d+)(?:\s+(\d+))?", body)
        source = re.search(r'src:\s*url\("([^"]+\.woff2)"\)', body)
        style = re.search(r"font-style:\s*(\w+)", body)
        if not (family and weight and source) or (style and style.group(1) != "normal"):
            continue
        low = int(weight.group(1))
        high = int(weight.group(2) or low)
        faces.append((family.group(1), low, high, source.group(1)))
    return faces


def stem(family):
    """File name stem of a family: "Plus Jakarta Sans" -> "plus-jakarta-sans"."""
    return family.lower().replace(" ", "-")


def name_face(font, family, weight):
    """Names the face as one member of `family` at `weight`, the way libass and fontconfig match it."""
    style = WEIGHT_NAMES.get(weight, str(weight))
    postscript = family.replace(" ", "") + "-" + style
    names = font["name"]
    for record_id in (16, 17, 21, 22, 25):
        names.removeNames(nameID=record_id)
    for record_id, text in ((1, family), (2, style), (4, f"{family} {style}"), (6, postscript)):
        names.setName(text, record_id, 3, 1, 0x409)
        names.setName(text, record_id, 1, 0, 0)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    bold = weight >= 700
    # fsSelection: bit 0 italic, bit 5 bold, bit 6 regular.
    os2.fsSelection = (os2.fsSelection & ~((1 << 0) | (1 << 5) | (1 << 6))) | ((1 << 5) if bold else (1 << 6))
    font["head"].macStyle = 1 if bold else 0


def advances(font):
    """The advance width of each mapped character, in ems."""
    units = font["head"].unitsPerEm
    metrics = font["hmtx"]
    return {str(code): round(metrics[glyph][0] / units, 4) for code, glyph in sorted(font.getBestCmap().items())}


def make_faces(family, low, high, woff2, output):
    """Writes the family's TrueType files; answers their metrics entries."""
    faces = []
    if low == high:
        font = TTFont(woff2)
        font.flavor = None
        name_face(font, family, low)
        font.save(output / f"{stem(family)}-{low}.ttf")
        faces.append({"family": family, "weight": low, "advances": advances(font)})
        return faces
    for weight in CAPTION_WEIGHTS:
        at = min(max(weight, low), high)
        font = TTFont(woff2)
        font.flavor = None
        static = instancer.instantiateVariableFont(font, {"wght": at})
        for table in ("STAT", "MVAR", "HVAR"):
            if table in static:
                del static[table]
        name_face(static, family, at)
        static.save(output / f"{stem(family)}-{at}.ttf")
        faces.append({"family": family, "weight": at, "advances": advances(static)})
    return faces


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    css_path, modules, output = pathlib.Path(argv[1]), pathlib.Path(argv[2]), pathlib.Path(argv[3])
    faces = declared_faces(css_path.read_text(encoding="utf-8"))
    if not faces:
        sys.stderr.write(f"caption_fonts: no @font-face rule in {css_path}\n")
        return 1
    if output.exists():
        shutil.rmtree(output)
    (output / "licenses").mkdir(parents=True)
    metrics = []
    for family, low, high, source in faces:
        woff2 = modules / source
        if not woff2.is_file():
            sys.stderr.write(f"caption_fonts: {woff2} is missing (run npm ci in web/)\n")
            return 1
        metrics += make_faces(family, low, high, woff2, output)
        package = woff2.parent.parent
        shutil.copyfile(package / "LICENSE", output / "licenses" / f"{stem(family)}.txt")
    with open(output / "caption-metrics.json", "w", encoding="utf-8") as out:
        json.dump({"faces": metrics}, out, separators=(",", ":"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
