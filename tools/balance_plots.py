#!/usr/bin/env python3
"""Draws the balance report's plots from OUT_DIR/balance.json into OUT_DIR/*.png.

Usage: balance_plots.py OUT_DIR [--readme README.md --docs DOCS_DIR] [--levels-readme content/levels/README.md]

share.png     the army's share of the level's damage against the boss's threshold, per level
tries.png     median tries a seed spent at each level, per player model
money.png     money at the end of each level over the campaign
firsttry.png  share of seeds that won each level on the first try, per player model
buys.png      upgrade levels the money at the menu after a loss buys (median per level)
pacing.png    seconds from the start tap, and from the release, to the end screen (median per level)
presets.png   per fight level, the seeds in which time or size alone turned a loss into a win

Where balance.json holds a band check ("bands", from the levels' targets file) the plots draw
the bands of their figure as shaded ranges, and mark levels out of a band in red (their labels
and a red ring round the point).

With --readme, also copies share.png to DOCS_DIR/balance.png and rewrites the README's section
between "<!-- balance -->" and "<!-- /balance -->" with a short summary of the run.
With --levels-readme, rewrites that README's section between "<!-- blocks -->" and
"<!-- /blocks -->" with the campaign by blocks of ten (read from the build list beside it): the
levels, and the figures of the bands measured in this run.
Exit 3 when matplotlib is missing.
"""
import json
import os
import stat
import sys
import tempfile

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("balance_plots.py: matplotlib is not installed (apt-get install python3-matplotlib)", file=sys.stderr)
    sys.exit(3)

COLORS = {"none": "#8c8c8c", "cheapest": "#1f77b4", "size": "#2ca02c", "sloppy": "#ff7f0e", "strong": "#9467bd",
          "casual": "#8c564b"}
BAD = "#d62728"

# The figure names of the band checks (BalanceBands.cpp) each plot draws.
FIGURES = {
    "tries": ["median tries"],
    "firsttry": ["first-try win share"],
    "buys": ["upgrade levels the money after a loss buys", "median upgrade levels the money after a loss buys"],
    "pacing": ["median seconds from the release to the end screen"],
}



def replace_file(path, write):
    """Writes a file whole under a fresh name in its folder, then renames it over `path`: never
    through a link planted at the path, never into a FIFO or a device (those are refused)."""
    try:
        st = os.lstat(path)
        if not stat.S_ISREG(st.st_mode):
            raise OSError(f"{path}: not a regular file; it is left as it is")
    except FileNotFoundError:
        pass
    folder = os.path.dirname(os.path.abspath(path))
    fd, part = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    umask = os.umask(0)
    os.umask(umask)
    os.chmod(part, 0o666 & ~umask)
    try:
        with os.fdopen(fd, "wb") as f:
            write(f)
        os.replace(part, path)
    except BaseException:
        if os.path.exists(part):
            os.unlink(part)
        raise


def level_checks(data, plot):
    """The band checks of one level that a plot draws: [(level index, model, check)]."""
    names = FIGURES.get(plot, [])
    return [b for b in data.get("bands", []) if b["figure"] in names and b["level"] >= 0 and not b["skipped"]]


def draw_bands(ax, data, plot):
    """Shades each band of the plot's figures over the levels it covers; returns the levels out."""
    index = {lv["index"]: i for i, lv in enumerate(data["levels"])}
    spans = {}
    bad = set()
    for b in level_checks(data, plot):
        lo = b["min"] if b["min"] is not None else None
        hi = b["max"] if b["max"] is not None else None
        spans.setdefault((lo, hi, b["model"]), []).append(index[b["level"]])
        if not b["ok"]:
            bad.add(index[b["level"]])
    ymin, ymax = ax.get_ylim()
    for (lo, hi, model), xs in spans.items():
        for x in xs:
            ax.fill_between([x - 0.45, x + 0.45], lo if lo is not None else ymin, hi if hi is not None else ymax,
                            color=COLORS.get(model, "#cccccc"), alpha=0.08, linewidth=0)
        for v in (lo, hi):
            if v is not None:
                ax.hlines(v, min(xs) - 0.45, max(xs) + 0.45, colors=COLORS.get(model, "#888888"), linestyles="dashed",
                          linewidth=1)
    ax.set_ylim(ymin, ymax)
    return bad


def mark_bad(ax, bad):
    for i, label in enumerate(ax.get_xticklabels()):
        if i in bad:
            label.set_color(BAD)
            label.set_fontweight("bold")
    for i in bad:
        ax.axvspan(i - 0.5, i + 0.5, color=BAD, alpha=0.06, linewidth=0)


def per_level_plot(data, out, plot, value, ylabel, title, ylim=None):
    """One line per model of a per-level figure, with its bands and out-of-band levels in red."""
    table = rows_by(data)
    levels = [lv["index"] for lv in data["levels"]]
    fig, ax = plt.subplots(figsize=(max(9, len(levels) * 0.22), 4.2), dpi=100)
    xs = list(range(len(levels)))
    for m in [m["name"] for m in data["models"]]:
        ys = []
        for lv in levels:
            r = table.get((lv, m))
            v = value(r) if r is not None else None
            ys.append(float("nan") if v is None else v)
        ax.plot(xs, ys, marker="o", markersize=3, label=m, color=COLORS.get(m))
    if ylim:
        ax.set_ylim(*ylim)
    ax.set_xlim(-0.6, len(levels) - 0.4)
    bad = draw_bands(ax, data, plot)
    finish(fig, ax, data, ylabel, title, out, bad=bad)


def rows_by(data):
    table = {}
    for r in data["rows"]:
        table[(r["level"], r["model"])] = r
    return table


def level_labels(data):
    return [lv["scene"] for lv in data["levels"]]


def finish(fig, ax, data, ylabel, title, out, grid="both", bad=()):
    ax.set_xticks(range(len(data["levels"])))
    ax.set_xticklabels(level_labels(data), rotation=60 if len(data["levels"]) > 20 else 30, ha="right",
                       fontsize=7 if len(data["levels"]) > 20 else 9)
    mark_bad(ax, bad)
    ax.set_ylabel(ylabel)
    ax.set_title(title)
    ax.grid(axis=grid, alpha=0.3)
    ax.legend(fontsize=8, ncol=3)
    fig.tight_layout()
    replace_file(out, lambda f: fig.savefig(f, format="png"))
    plt.close(fig)


def plot_share(data, out):
    table = rows_by(data)
    levels = [lv["index"] for lv in data["levels"]]
    fig, ax = plt.subplots(figsize=(9, 4.2), dpi=100)
    xs = list(range(len(levels)))
    thresholds = []
    for lv in levels:
        t = [r["threshold"] for (l, _), r in table.items() if l == lv and not r["bonus"]]
        thresholds.append(t[0] if t else float("nan"))
    ax.step(xs, thresholds, where="mid", color="black", linewidth=2, label="threshold")
    for m in [m["name"] for m in data["models"]]:
        ys, lo, hi = [], [], []
        for lv in levels:
            r = table.get((lv, m))
            if r is None or r["bonus"]:
                ys.append(float("nan"))
                lo.append(0)
                hi.append(0)
            else:
                ys.append(r["share"]["mean"])
                lo.append(r["share"]["mean"] - r["share"]["min"])
                hi.append(r["share"]["max"] - r["share"]["mean"])
        ax.errorbar(xs, ys, yerr=[lo, hi], marker="o", capsize=3, label=m, color=COLORS.get(m))
    finish(fig, ax, data, "share of the level's damage",
           "Army share against the boss's threshold (mean, min to max over tries)", out)


def plot_tries(data, out):
    table = rows_by(data)
    levels = [lv["index"] for lv in data["levels"]]
    models = [m["name"] for m in data["models"]]
    fig, ax = plt.subplots(figsize=(9, 4.2), dpi=100)
    width = 0.8 / max(1, len(models))
    cap = data.get("maxTries", 8)
    for i, m in enumerate(models):
        xs, ys, hatches = [], [], []
        for j, lv in enumerate(levels):
            r = table.get((lv, m))
            if r is None:
                continue
            xs.append(j - 0.4 + width * (i + 0.5))
            stuck = r["seedsWon"] < r["seedsReached"]
            ys.append(r.get("triesMedian") or cap)
            hatches.append("//" if stuck else "")
        bars = ax.bar(xs, ys, width=width, label=m, color=COLORS.get(m))
        for b, h in zip(bars, hatches):
            b.set_hatch(h)
    ax.set_ylim(0, cap + 0.5)
    bad = draw_bands(ax, data, "tries")
    finish(fig, ax, data, "tries a seed spent (median over seeds)",
           "Tries per level (hatched: some campaigns never won it)", out, grid="y", bad=bad)


def plot_money(data, out):
    levels = [lv["index"] for lv in data["levels"]]
    fig, ax = plt.subplots(figsize=(9, 4.2), dpi=100)
    for m in [m["name"] for m in data["models"]]:
        per_level = {lv: [] for lv in levels}
        for c in data["campaigns"]:
            if c["model"] != m:
                continue
            last = {}
            for a in c["attempts"]:
                last[a["level"]] = a["moneyEnd"]
            for lv, money in last.items():
                per_level[lv].append(money)
        xs = [i for i, lv in enumerate(levels) if per_level[lv]]
        ys = [sum(per_level[levels[i]]) / len(per_level[levels[i]]) for i in xs]
        ax.plot(xs, ys, marker="o", label=m, color=COLORS.get(m))
    finish(fig, ax, data, "money at the level's end (mean over seeds)", "Money over the campaign", out)


def plot_pacing(data, out):
    table = rows_by(data)
    levels = [lv["index"] for lv in data["levels"]]
    fig, ax = plt.subplots(figsize=(max(9, len(levels) * 0.22), 4.2), dpi=100)
    xs = list(range(len(levels)))
    for m in [m["name"] for m in data["models"]]:
        for key, style, what in (("playTime", "-", "start tap"), ("releaseToEnd", ":", "release")):
            ys = []
            for lv in levels:
                r = table.get((lv, m))
                v = r.get(key) if r is not None else None
                ys.append(float("nan") if v is None else v)
            ax.plot(xs, ys, style, marker="o", markersize=3, color=COLORS.get(m), label=f"{m}, {what} to end")
    ax.set_xlim(-0.6, len(levels) - 0.4)
    ax.set_ylim(bottom=0)
    # The median level's band (over all levels) as a shaded range.
    for b in data.get("bands", []):
        if b["figure"].startswith("median over levels") and not b["skipped"]:
            lo = b["min"] if b["min"] is not None else 0
            hi = b["max"] if b["max"] is not None else ax.get_ylim()[1]
            ax.axhspan(lo, hi, color=COLORS.get(b["model"], "#cccccc"), alpha=0.07)
            break
    bad = draw_bands(ax, data, "pacing")
    finish(fig, ax, data, "seconds (median per level)", "Pacing: start tap and release to the end screen", out, bad=bad)


def plot_presets(data, out):
    presets = data.get("presets", [])
    if not presets:
        return False
    level = data.get("experimentTrackLevel", 3)
    index = {lv["index"]: i for i, lv in enumerate(data["levels"])}
    fig, ax = plt.subplots(figsize=(max(9, len(data["levels"]) * 0.22), 4.2), dpi=100)
    for k, (track, color) in enumerate((("time", "#1f77b4"), ("size", "#2ca02c"))):
        xs = [index[p["level"]] - 0.2 + 0.4 * k for p in presets if track in p]
        ys = [p[track]["turned"] / max(1, p["seeds"]) for p in presets if track in p]
        ax.bar(xs, ys, width=0.4, color=color, label=f"{track} {level} alone")
    share = None
    for b in data.get("bands", []):
        if b["figure"].startswith("levels where") and not b["skipped"]:
            title = b["figure"]
            if ">= " in title:
                share = float(title.split(">= ")[1].split("%")[0]) / 100.0
    if share is not None:
        ax.axhline(share, color="black", linestyle="dashed", linewidth=1, label="a level counts from here")
    ax.set_ylim(0, 1.05)
    ax.set_xlim(-0.6, len(data["levels"]) - 0.4)
    finish(fig, ax, data, "share of seeds turned", f"Seeds where one track at {level} turns none's loss into a win",
           out, grid="y")
    return True


def summary(data):
    """A few lines for the README: who finishes, where players get stuck, the tightest fights."""
    lines = []
    n_seeds = len(data["seeds"])
    for m in data["models"]:
        cs = [c for c in data["campaigns"] if c["model"] == m["name"]]
        finished = sum(1 for c in cs if c["finished"])
        tries = sum(len(c["attempts"]) for c in cs) / max(1, len(cs))
        stuck = sorted({c["stopped"] for c in cs if not c["finished"]})
        line = f"- **{m['name']}** ({m['description']}): finished {finished} of {n_seeds} campaigns, {tries:.1f} tries each"
        if stuck:
            line += "; " + ", ".join(stuck)
        lines.append(line)
    hard = []
    for r in data["rows"]:
        if r["model"] == "cheapest" and not r["bonus"] and r["tries"] is not None and r["tries"] > 1.0:
            hard.append(f"{r['scene']} ({r['tries']:.1f} tries)")
    if hard:
        lines.append("- Levels the plain bot needs more than one try for: " + ", ".join(hard))
    return "\n".join(lines)


def replace_section(path, name, body):
    """Rewrites what stands between "<!-- name -->" and "<!-- /name -->" in the file at `path`."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start, end = f"<!-- {name} -->", f"<!-- /{name} -->"
    if start not in text or end not in text:
        print(f"balance_plots.py: {path} has no '{start}' ... '{end}' section", file=sys.stderr)
        return 2
    head, rest = text.split(start, 1)
    _, tail = rest.split(end, 1)
    replace_file(path, lambda f: f.write((head + start + body + end + tail).encode("utf-8")))
    return 0


def update_readme(data, out_dir, readme, docs):
    os.makedirs(docs, exist_ok=True)
    with open(os.path.join(out_dir, "share.png"), "rb") as src:
        picture = src.read()
    replace_file(os.path.join(docs, "balance.png"), lambda f: f.write(picture))
    body = (
        f"\n{summary(data)}\n\n"
        f"![Army share against the boss's threshold per level and player model]"
        f"(docs/balance.png)\n"
    )
    return replace_section(readme, "balance", body)


def fmt(v, pattern):
    return format(v, pattern) if v is not None else "-"


def mean(vs):
    vs = [v for v in vs if v is not None]
    return sum(vs) / len(vs) if vs else None


def median(vs):
    vs = sorted(v for v in vs if v is not None)
    if not vs:
        return None
    mid = len(vs) // 2
    return vs[mid] if len(vs) % 2 else (vs[mid - 1] + vs[mid]) / 2


def block_table(data, levels_dir):
    """The campaign in blocks of ten: what each block holds, and the band figures measured."""
    with open(os.path.join(levels_dir, "buildlist.json"), encoding="utf-8") as f:
        names = json.load(f)["levels"]
    files = []
    for name in names:
        with open(os.path.join(levels_dir, name), encoding="utf-8") as f:
            files.append(json.load(f))
    rows = {}
    for r in data["rows"]:
        rows[(r["model"], r["level"])] = r

    def figure(model, block, key, agg):
        return agg([rows[(model, i)][key] for i in block if (model, i) in rows and not files[i]["bonus"]])

    out = ["| Levels | Setting | Fight levels | Bonus levels | Units | Threshold | none loses its first try (fight level 5 on) |"
           " median tries: cheapest, size, casual | strong wins its first try | a loss buys (cheapest) |"
           " start to end, s (casual) |",
           "|---|---|---|---|---|---|---|---|---|---|---|"]
    for b in range(0, len(files), 10):
        block = range(b, min(b + 10, len(files)))
        fights = [files[i] for i in block if not files[i]["bonus"]]
        settings = []
        for i in block:
            if files[i].get("theme", "grass") not in settings:
                settings.append(files[i].get("theme", "grass"))
        bonus = [f"{files[i]['name']} ({len(files[i]['units'])} gold)" for i in block if files[i]["bonus"]]
        units = [len(f["units"]) for f in fights]
        th = [f["boss"]["damageThreshold"] for f in fights]
        from_fifth = [i for i in block if (data["levels"][i].get("fight") or 0) >= 5]
        lost = figure("none", from_fifth, "firstTryWinShare", mean)
        tries = [fmt(figure(m, block, "triesMedian", mean), ".1f") for m in ("cheapest", "size", "casual")]
        out.append(
            f"| {b + 1}-{block[-1] + 1} | {', '.join(settings)} | {', '.join(f['name'] for f in fights)} "
            f"| {', '.join(bonus)} | {min(units)}-{max(units)} | {min(th):.2f}-{max(th):.2f} "
            f"| {'stopped before' if lost is None else format(1 - lost, '.0%')} | {', '.join(tries)} "
            f"| {fmt(figure('strong', block, 'firstTryWinShare', mean), '.0%')} "
            f"| {fmt(figure('cheapest', block, 'lossBuysMedian', median), '.1f')} "
            f"| {fmt(median([rows[('casual', i)]['playTime'] for i in block if ('casual', i) in rows]), '.0f')} |")
    return "\n".join(out)


def update_levels_readme(data, readme):
    return replace_section(readme, "blocks", f"\n{block_table(data, os.path.dirname(os.path.abspath(readme)))}\n")


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir = argv[1]
    path = os.path.join(out_dir, "balance.json")
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        print(f"balance_plots.py: {path}: {e}", file=sys.stderr)
        return 2
    if not data.get("rows"):
        print(f"balance_plots.py: {path}: no results to draw", file=sys.stderr)
        return 2
    plot_share(data, os.path.join(out_dir, "share.png"))
    plot_tries(data, os.path.join(out_dir, "tries.png"))
    plot_money(data, os.path.join(out_dir, "money.png"))
    per_level_plot(data, os.path.join(out_dir, "firsttry.png"), "firsttry", lambda r: r["firstTryWinShare"],
                   "share of seeds", "First try won (share of the seeds that reached the level)", ylim=(-0.05, 1.05))
    per_level_plot(data, os.path.join(out_dir, "buys.png"), "buys", lambda r: r.get("lossBuysMedian"),
                   "upgrade levels", "Upgrade levels the money at the menu after a loss buys (median per level)")
    plot_pacing(data, os.path.join(out_dir, "pacing.png"))
    plot_presets(data, os.path.join(out_dir, "presets.png"))
    status = 0
    if "--readme" in argv:
        readme = argv[argv.index("--readme") + 1]
        docs = argv[argv.index("--docs") + 1] if "--docs" in argv else os.path.join(os.path.dirname(readme), "docs")
        status = update_readme(data, out_dir, readme, docs)
    if "--levels-readme" in argv and status == 0:
        status = update_levels_readme(data, argv[argv.index("--levels-readme") + 1])
    return status


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except OSError as e:
        print(f"balance_plots.py: {e}", file=sys.stderr)
        sys.exit(1)
