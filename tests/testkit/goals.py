"""What the program-level figures (scripts/frame-timing, scripts/latency) come to against the
goals a user on battery would set: a still rope costs next to nothing, a hidden window nothing, a
moving one keeps the 60 Hz schedule, and the pointer's latency stays low. Ratios are against the
minimal window measured in the same run, since absolute figures vary with the machine's load.
"""

# The goals, each as (what is measured, its bound).
REST_PRESENTS_PER_S = 1.0    # presents a second with the rope still, at most
REST_CPU_RATIO = 0.5         # CPU at rest ÷ the minimal window's, at most
HIDDEN_WAKEUPS_PER_S = 5.0   # wake-ups a second while hidden, at most
HIDDEN_CPU_PERCENT = 0.1     # CPU while hidden, % of a core, at most
SHOWN_AGAIN_MS = 500.0       # from mapping the window again to its first present, at most
MOVING_FPS = 59.9            # frames a second with the pointer sweeping, at least
LATENCY_P50_MS = 9.5         # pointer to screen, at most
LATENCY_P90_MS = 17.0


def by_name(frame_timing):
    """The runs by name ("rest", "minimal", …); older files name them by label only."""
    return {r.get("run") or r["label"].split(" ")[0]: r for r in (frame_timing or {}).get("runs", [])}


def _ratio(a, b):
    return a / b if a is not None and b else None


def _check(value, bound, at_most=True):
    if value is None:
        return None
    return value <= bound if at_most else value >= bound


def rows(frame_timing, latency=None):
    """(what, measured, goal, met) for every goal that the figures given can tell; measured and
    goal as text, met True, False or None (not measured)."""
    runs = by_name(frame_timing)
    out = []

    def row(what, value, text, goal, met):
        out.append((what, "–" if value is None else text, goal, met))

    rest, minimal = runs.get("rest"), runs.get("minimal")
    if rest:
        p = rest.get("presents_per_s")
        row("presents a second, rope at rest", p, f"{p:.2f}" if p is not None else "",
            f"≤ {REST_PRESENTS_PER_S:g}", _check(p, REST_PRESENTS_PER_S))
    if rest and minimal:
        r = _ratio(rest.get("cpu_percent"), minimal.get("cpu_percent"))
        row("CPU at rest ÷ the minimal window's", r,
            f"{r:.2f} × ({rest['cpu_percent']:.2f} % against {minimal['cpu_percent']:.2f} %)"
            if r is not None else "", f"≤ {REST_CPU_RATIO:g} ×", _check(r, REST_CPU_RATIO))
    hidden = runs.get("hidden")
    if hidden:
        p, w, c = (hidden.get(k) for k in ("presents_per_s", "wakeups_per_s", "cpu_percent"))
        row("presents a second, hidden", p, f"{p:.2f}" if p is not None else "", "0",
            None if p is None else p == 0)
        row("wake-ups a second, hidden", w, f"{w:.1f}" if w is not None else "",
            f"≤ {HIDDEN_WAKEUPS_PER_S:g}", _check(w, HIDDEN_WAKEUPS_PER_S))
        row("CPU while hidden, % of a core", c, f"{c:.3f}" if c is not None else "",
            f"≤ {HIDDEN_CPU_PERCENT:g}", _check(c, HIDDEN_CPU_PERCENT))
        s, same = hidden.get("shown_to_frame_ms"), hidden.get("same_picture")
        row("shown again: first frame after mapping, ms", s,
            f"{s:.0f}, {'the same picture' if same else 'another picture'}"
            if s is not None else "", f"≤ {SHOWN_AGAIN_MS:g}, the same picture",
            None if s is None else s <= SHOWN_AGAIN_MS and bool(same))
    moving, bare = runs.get("moving"), runs.get("minimal-moving")
    if moving:
        f = moving.get("fps")
        row("frames a second, pointer sweeping", f, f"{f:.2f}" if f is not None else "",
            f"≥ {MOVING_FPS:g}", _check(f, MOVING_FPS, at_most=False))
    if moving and bare:
        a, b = moving.get("period_in_15_18_pct"), bare.get("period_in_15_18_pct")
        row("periods in 15–18 ms, pointer sweeping, against the minimal window's", a,
            f"{a:.1f} % against {b:.1f} %" if a is not None and b is not None else "",
            "at least as many", None if a is None or b is None else a >= b)
    for label, run in (latency or {}).items():
        m, p90 = run.get("median_ms"), run.get("p90_ms")
        row(f"pointer-to-screen latency p50 / p90 ms ({label})", m,
            f"{m:.1f} / {p90:.1f}" if m is not None and p90 is not None else "",
            f"≤ {LATENCY_P50_MS:g} / ≤ {LATENCY_P90_MS:g}",
            None if m is None or p90 is None else m <= LATENCY_P50_MS and p90 <= LATENCY_P90_MS)
    return out


def lines(frame_timing, latency=None):
    """rows() as plain text, one goal a line."""
    mark = {True: "met", False: "NOT MET", None: "not measured"}
    return [f"{what}: {measured} (goal {goal}): {mark[met]}"
            for what, measured, goal, met in rows(frame_timing, latency)]
