"""A coupled run's platform motion: its six motions from loads.out, their spectra and the
platform's natural frequencies from summary.json.

- platform_motion(): the six motions of a coupled run's loads.out, or None for a run whose
  body moved on a prescribed path.
- motion_spectra(): the one-sided density of each motion (Welch: Hann segments of half the
  record, at most 1200 s, half overlapping; the mean removed).
- spectrum_figure(): the translations' and the angles' densities, log-log, each natural
  frequency of the summary marked by a dashed line and its mode's name.
"""

import math
import os
import textwrap

from .readers import MOTIONS, load_summary, read_loads_out

TRANSLATIONS = MOTIONS[:3]
ANGLES = MOTIONS[3:]
COLOURS = {"Surge": "C0", "Sway": "C4", "Heave": "C2", "Roll": "C5", "Pitch": "C3", "Yaw": "C6"}
LONGEST_SEGMENT = 1200.0  # s: a resolution of 0.8 mHz, a tenth of a 107-s surge frequency


def platform_motion(folder):
    """The columns of the loads.out in `folder` when the run was coupled (its summary.json
    has a platform), else None."""
    try:
        summary = load_summary(os.path.join(folder, "summary.json"))
    except (OSError, ValueError):
        return None
    if not isinstance(summary.get("platform"), dict):
        return None
    try:
        columns, _ = read_loads_out(os.path.join(folder, "loads.out"))
    except (OSError, ValueError):
        return None
    if not all(n in columns for n in ["Time"] + MOTIONS) or len(columns["Time"]) < 2:
        return None
    return columns


# A mode is named after the degree of freedom that moves most in it, an angle counted as the
# motion it gives at the hub's height (the bundled rotor's, 90 m): a semi-submersible's pitch
# mode holds more metres of surge than radians of pitch.
ANGLE_ARM = 90.0  # m


def natural_modes(summary):
    """[(mode name, natural frequency in Hz)] of the oscillating modes of the summary's
    platform (platform.natural_modes.modes), the lowest first; free, unstable and complex
    modes have no frequency and are left out."""
    platform = summary.get("platform") if isinstance(summary, dict) else None
    natural = platform.get("natural_modes") if isinstance(platform, dict) else None
    modes = natural.get("modes") if isinstance(natural, dict) else None
    found = []
    for mode in modes if isinstance(modes, list) else []:
        period = mode.get("period") if isinstance(mode, dict) else None
        shape = mode.get("shape") if isinstance(mode, dict) else None
        if not (isinstance(period, (int, float)) and math.isfinite(period) and period > 0):
            continue
        name = "mode"
        if isinstance(shape, list) and len(shape) == 6 and all(
                isinstance(v, (int, float)) for v in shape):
            moved = [abs(v) * (ANGLE_ARM if i >= 3 else 1.0) for i, v in enumerate(shape)]
            name = MOTIONS[moved.index(max(moved))].lower()
        found.append((name, 1.0 / period))
    return sorted(found, key=lambda m: m[1])


def motion_spectra(time, motions):
    """(frequencies in Hz, {name: one-sided density}) of equally spaced motions (NaN taken
    as 0 after the mean is removed). Welch's estimate with Hann segments of half the
    record (at most LONGEST_SEGMENT), half overlapping."""
    import numpy as np
    dt = (time[-1] - time[0]) / (len(time) - 1)
    n = len(time)
    segment = max(8, min(n // 2, int(round(LONGEST_SEGMENT / dt))))
    window = np.hanning(segment)
    scale = 2.0 * dt / np.sum(window ** 2)
    starts = range(0, n - segment + 1, segment // 2)
    frequency = np.fft.rfftfreq(segment, dt)
    density = {}
    for name, values in motions.items():
        x = np.asarray(values, dtype=float)
        x = np.where(np.isfinite(x), x - np.nanmean(x), 0.0)
        total = np.zeros(frequency.size)
        for s in starts:
            total += np.abs(np.fft.rfft(x[s:s + segment] * window)) ** 2
        density[name] = total * scale / len(starts)
        density[name][0] /= 2.0
        if segment % 2 == 0:
            density[name][-1] /= 2.0
    return frequency, density


def spectrum_figure(platform, modes, title):
    """The platform motion spectra of a coupled run: translations above, angles below, the
    natural frequencies `modes` [(name, Hz)] marked."""
    from .tracefigures import pyplot
    plt = pyplot()
    frequency, density = motion_spectra(platform["Time"], {n: platform[n] for n in MOTIONS})
    fig = plt.figure(figsize=(9.0, 7.6))
    grid = fig.add_gridspec(2, 1, left=0.11, right=0.97, top=0.89, bottom=0.08, hspace=0.08)
    top = fig.add_subplot(grid[0])
    bottom = fig.add_subplot(grid[1], sharex=top)
    f = frequency[1:]
    for ax, names, unit in ((top, TRANSLATIONS, "m$^2$/Hz"), (bottom, ANGLES, "deg$^2$/Hz")):
        tops = []
        for name in names:
            d = density[name][1:]
            if d.max() > 0:
                ax.loglog(f, d, lw=1.1, color=COLOURS[name], label=name.lower())
                tops.append(d.max())
        if tops:
            # Down to three decades below the smallest motion's peak, so that a heave of
            # millimetres shows beside a surge of metres; twelve decades at most.
            ax.set_ylim(max(min(tops) * 1e-3, max(tops) * 1e-12), max(tops) * 5.0)
        ax.set_ylabel("one-sided density [%s]" % unit)
        ax.grid(True, which="major", lw=0.3)
        ax.legend(loc="lower left", fontsize="small", ncol=3)
    _mark_modes(top, bottom, modes)
    top.tick_params(labelbottom=False)
    bottom.set_xlabel("frequency [Hz]")
    bottom.set_xlim(f[0], min(f[-1], 1.0))
    # A sweep run's title names its swept values: two lines at most over the figure's width.
    fig.suptitle("\n".join(textwrap.wrap(title, 105)[:2]), fontsize="medium")
    return fig


def _mark_modes(top, bottom, modes):
    """A dashed line at each natural frequency on both panels, named on the upper one;
    modes of one frequency (surge and sway of a symmetric platform) share their line."""
    shared = {}  # frequency, to 1e-6 of itself -> (frequency, names)
    for name, hz in modes:
        key = next((k for k in shared if abs(k - hz) <= 1e-6 * hz), hz)
        shared.setdefault(key, (hz, []))[1].append(name)
    for hz, names in sorted(shared.values()):
        for ax in (top, bottom):
            ax.axvline(hz, color="0.45", lw=0.8, ls="--", zorder=0)
        top.annotate("%s %.1f s" % ("/".join(names), 1.0 / hz), xy=(hz, 1.0),
                     xycoords=("data", "axes fraction"), xytext=(2, -4),
                     textcoords="offset points", rotation=90, va="top", ha="left",
                     fontsize="x-small", color="0.25", zorder=5,
                     bbox={"fc": "white", "ec": "none", "alpha": 0.85, "pad": 1.0})
