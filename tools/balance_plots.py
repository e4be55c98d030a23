#!/usr/bin/env python3
"""Draws the balance report's plots from OUT_DIR/balance.json into OUT_DIR/*.png.

Usage: balance_plots.py OUT_DIR [--readme README.md --docs DOCS_DIR]

share.png  the army's share of the level's damage against the boss's threshold, per level
tries.png  tries needed to win each level, per player model
money.png  money at the end of each level over the campaign

With --readme, also copies share.png to DOCS_DIR/balance.png and rewrites the README's section
between "<!-- balance -->" and "<!-- /balance -->" with a short summary of the run.
Exit 3 when matplotlib is missing.
"""
import json
import os
import shutil
import sys

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("balance_plots.py: matplotlib is not installed (apt-get install python3-matplotlib)", file=sys.stderr)
    sys.exit(3)

COLORS = {"none": "#8c8c8c", "cheapest": "#1f77b4", "size": "#2ca02c", "sloppy": "#d62728", "strong": "#9467bd"}


def rows_by(data):
    table = {}
    for r in data["rows"]:
        table[(r["level"], r["model"])] = r
    return table


def level_labels(data):
    return [lv["scene"] for lv in data["levels"]]


def finish(fig, ax, data, ylabel, title, out, grid="both"):
    ax.set_xticks(range(len(data["levels"])))
    ax.set_xticklabels(level_labels(data), rotation=30, ha="right")
    ax.set_ylabel(ylabel)
    ax.set_title(title)
    ax.grid(axis=grid, alpha=0.3)
    ax.legend(fontsize=8, ncol=3)
    fig.tight_layout()
    fig.savefig(out)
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
            ys.append(cap if r["tries"] is None else r["tries"])
            hatches.append("//" if stuck else "")
        bars = ax.bar(xs, ys, width=width, label=m, color=COLORS.get(m))
        for b, h in zip(bars, hatches):
            b.set_hatch(h)
    finish(fig, ax, data, "tries to win (mean over seeds)", "Tries per level (hatched: some campaigns never won it)",
           out, grid="y")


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


def update_readme(data, out_dir, readme, docs):
    os.makedirs(docs, exist_ok=True)
    shutil.copyfile(os.path.join(out_dir, "share.png"), os.path.join(docs, "balance.png"))
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start, end = "<!-- balance -->", "<!-- /balance -->"
    if start not in text or end not in text:
        print(f"balance_plots.py: {readme} has no '{start}' ... '{end}' section", file=sys.stderr)
        return 2
    head, rest = text.split(start, 1)
    _, tail = rest.split(end, 1)
    body = (
        f"\n{summary(data)}\n\n"
        f"![Army share against the boss's threshold per level and player model]"
        f"(docs/balance.png)\n"
    )
    with open(readme, "w", encoding="utf-8") as f:
        f.write(head + start + body + end + tail)
    return 0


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
    if "--readme" in argv:
        readme = argv[argv.index("--readme") + 1]
        docs = argv[argv.index("--docs") + 1] if "--docs" in argv else os.path.join(os.path.dirname(readme), "docs")
        return update_readme(data, out_dir, readme, docs)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
