#!/usr/bin/env bash
# Checks that the include graph of source/ runs one way, from the top down:
#   shell (main program, block interface; it alone calls model/)
#     -> integration -> integration/kernels
#     -> solvers -> datafiles; runtime beside solvers (it reads table files through
#        datafiles; neither solvers nor datafiles include it)
#     -> common (messages, numbered texts, work storage, the state record)
# A file may include its own directory, any directory below it and the standard headers.
# Exits 1 and lists every include that goes upward or sideways.
# One grep finds every quoted include and one Python program judges them all, so that the
# check takes a fraction of a second however many includes there are. Debian's own Python
# where it is there (a version manager's shim on the path can take a second to start),
# isolated from the user's settings and without site packages: it needs none.
set -euo pipefail
cd "$(dirname "$0")/.."

python=/usr/bin/python3
[[ -x $python ]] || python=python3
"$python" -I -S - <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' source \
  --include='*.h' --include='*.cpp' --include='*.c') <<'PYTHON'
import re
import sys

# The directory of a source file or of an included header, as the layer it belongs to
# (the first prefix that fits).
LAYERS = [
    (b"common/", b"common"),
    (b"runtime/", b"runtime"),
    (b"datafiles/", b"datafiles"),
    (b"solvers/", b"solvers"),
    (b"integration/kernels/", b"kernels"),
    (b"integration/", b"integration"),
    (b"shell/", b"shell"),
    (b"model/", b"model"),
]

# The layers each layer may include besides its own (model/ and other files: none).
ALLOWED_BELOW = {
    b"common": [],
    b"runtime": [b"common", b"datafiles"],
    b"datafiles": [b"common"],
    b"solvers": [b"common", b"datafiles"],
    b"kernels": [b"common", b"runtime", b"datafiles", b"solvers"],
    b"integration": [b"common", b"runtime", b"datafiles", b"solvers", b"kernels"],
    b"shell": [b"common", b"runtime", b"datafiles", b"solvers", b"kernels", b"integration",
               b"model"],
}

# The state record holds one slice per concern, each a plain-data struct in its owner's
# header. These headers are the one sanctioned way up from common/: each may include
# standard headers and leaf headers (headers that include no project header) only.
SLICE_HEADERS = [
    b"datafiles/result_file_state.h",
    b"datafiles/simulator_settings.h",
    b"integration/integration_state.h",
    b"integration/kernels/kernel_state.h",
    b"runtime/delay_state.h",
    b"shell/block_state.h",
    b"shell/experiment_state.h",
    b"shell/supervision_state.h",
    b"solvers/optimiser_state.h",
]

# grep's and sed's [[:space:]]; the include's name is taken as it stands between the quotes.
SPACE = rb"[ \t\n\v\f\r]*"
# grep's "FILE:LINE:TEXT" as "FILE:TEXT", the file up to the first colon.
LINE_NUMBER = re.compile(rb"^([^:]+):[0-9]+:")
QUOTED = re.compile(rb"^[^\"]*\"([^\"]+)\"")
INCLUDE = re.compile(rb"^" + SPACE + rb"#" + SPACE + rb"include" + SPACE + rb"\"([^\"]+)\"")


def layer_of(path):
    for prefix, layer in LAYERS:
        if path.startswith(prefix):
            return layer
    return b"other"


# The project headers that source/PATH includes, in order; a file that cannot be read
# includes none (said on the error stream).
def project_includes(path):
    try:
        with open(b"source/" + path, "rb") as source:
            lines = source.read().split(b"\n")
    except OSError as error:
        sys.stderr.write("check-layers: cannot read source/%s: %s\n"
                         % (path.decode(errors="replace"), error.strerror))
        return []
    found = []
    for line in lines:
        match = INCLUDE.match(line)
        if match:
            found.append(match.group(1))
    return found


out = sys.stdout.buffer
failures = 0

# Every include of every file, as grep gives them: "FILE:LINE:TEXT".
with open(sys.argv[1], "rb") as found:
    lines = found.read().split(b"\n")[:-1]
for line in lines:
    line = LINE_NUMBER.sub(rb"\1:", line, count=1)
    file, colon, rest = line.partition(b":")
    if not colon:
        rest = line
    quoted = QUOTED.match(rest)
    header = quoted.group(1) if quoted else rest
    source = file[len(b"source/"):] if file.startswith(b"source/") else file
    origin = layer_of(source)
    target = layer_of(header)
    if target == b"other" or target == origin:
        continue
    if target in ALLOWED_BELOW.get(origin, []):
        continue
    if file == b"source/common/simulator_state.h" and header in SLICE_HEADERS:
        continue
    out.write(b"upward include: %s -> %s (%s may not include %s)\n"
              % (file, header, origin, target))
    failures += 1

# Slice headers include leaves only.
for slice_header in SLICE_HEADERS:
    for inner in project_includes(slice_header):
        if project_includes(inner):
            out.write(b"slice header source/%s includes %s, which is not a leaf header\n"
                      % (slice_header, inner))
            failures += 1

if failures > 0:
    out.write(b"check-layers: %d problem(s)\n" % failures)
    sys.exit(1)
out.write(b"check-layers: the include graph runs one way\n")
PYTHON
