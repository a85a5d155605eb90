"""The sweep's figures: the loads against wind speed and the spectrum of each set of seeds."""

import math
import os
import re
import signal
import threading

from .common import describe_os_error
from .readers import LOAD_KEYS, STATISTICS
from .values import canonical


def varying_keys(plan):
    """The swept keys that take more than one value (a key given one value sets all runs)."""
    return [k for k in plan["keys"]
            if len({canonical(k, r["values"][k]) for r in plan["rows"]}) > 1]


def group_label(plan, row, leave_out=("ISEED", "UMEAN"), varying=None):
    """What sets a run apart from the others but the keys left out (`varying`: the plan's
    varying_keys, when known)."""
    return ", ".join("%s=%s" % (k, row["values"][k])
                     for k in (varying_keys(plan) if varying is None else varying)
                     if k not in leave_out)


def spectrum_figure(sweep_dir, label):
    return os.path.join(sweep_dir, ("spectrum-%s.png" % safe_name(label)) if label
                        else "spectrum.png")


def figure_names(plan, sweep_dir):
    """Every figure a sweep of this plan may draw."""
    varying = varying_keys(plan)
    labels = {group_label(plan, row, ("ISEED",), varying) for row in plan["rows"]}
    return [os.path.join(sweep_dir, "loads.png")] + sorted(spectrum_figure(sweep_dir, l)
                                                           for l in labels)


def number(value):
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) \
        and math.isfinite(value) else None


def plot_loads(plan, results, path):
    """Thrust and moment statistics of every run against its mean wind speed."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    groups, units = {}, {}
    varying = varying_keys(plan)
    for r in results:
        s = r["summary"]
        if r["failed"] or not s:
            continue
        u = number((s.get("wind") or {}).get("umean"))
        if u is None:
            continue
        groups.setdefault(group_label(plan, r["row"], varying=varying), []).append((u, s.get("loads") or {}))
        units.update(s.get("load_units") or {})
    if not groups:
        return False
    from .loadfigures import TITLES, _grid, _note, zero_channels

    zero = zero_channels(results)
    panels = []
    for key in [k for k in LOAD_KEYS if k not in zero] or ["FX"]:
        unit = units.get(key, "N" if key.startswith("F") else "N m")
        title = TITLES[key]
        panels.append((key, "%s%s [k%s]" % (title[0].upper(), title[1:], unit)))
    speeds_all = sorted({u for runs in groups.values() for u, _ in runs})
    span = (speeds_all[-1] - speeds_all[0]) or 1.0
    fig, flat = _grid(plt, len(panels))
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for (label, runs), colour in zip(sorted(groups.items()), colours * 10):
        # Runs at one wind speed (its seeds) sit side by side, a little apart.
        count = {}
        for u, _ in runs:
            count[u] = count.get(u, 0) + 1
        for ax, (key, title) in zip(flat, panels):
            # One call per kind of mark for all the runs of the group: a sweep of thousands
            # of runs draws as fast as one of a few.
            by_speed, seen = {}, {}
            xs, means, lows, highs, stds = [], [], [], [], []
            scale = 1.0e-3
            for u, loads in runs:
                st = {k: number((loads.get(key) or {}).get(k)) for k in STATISTICS}
                if st["mean"] is None:
                    continue
                i = seen[u] = seen.get(u, -1) + 1
                xs.append(u + (i - (count[u] - 1) / 2.0) * 0.012 * span)
                means.append(st["mean"] * scale)
                lows.append((st["min"] if st["min"] is not None else st["mean"]) * scale)
                highs.append((st["max"] if st["max"] is not None else st["mean"]) * scale)
                stds.append((st["std"] or 0.0) * scale)
                by_speed.setdefault(u, []).append(st["mean"] * scale)
            if xs:
                ax.vlines(xs, lows, highs, color=colour, alpha=0.35, linewidth=1)
                ax.errorbar(xs, means, yerr=stds, fmt="o", color=colour, markersize=4,
                            capsize=3, alpha=0.8)
            speeds = sorted(by_speed)
            ax.plot(speeds, [sum(by_speed[u]) / len(by_speed[u]) for u in speeds], "-",
                    color=colour, label=(label or "mean over seeds"))
    for ax, (key, title) in zip(flat, panels):
        ax.set_title(title)
        ax.grid(True, alpha=0.3)
    for ax in flat[-min(len(flat), 3):]:
        ax.set_xlabel("mean wind speed UMEAN [m/s]")
    flat[0].legend(fontsize=8)
    _note(fig, zero)
    fig.suptitle("Rotor loads, one marker per run (seeds side by side): mean, one standard "
                 "deviation (bar), min to max (thin line);\nthe line joins the means over "
                 "the runs at each wind speed", fontsize=11)
    fig.tight_layout(rect=(0, 0.03, 1, 1))
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return True


def safe_name(text):
    return re.sub(r"[^A-Za-z0-9.+-]+", "_", text).strip("_") or "all"


def spectrum_groups(plan, results):
    """The runs that differ only in their seed, by label: {label: [summaries]}, the runs
    that ended well and carry a spectrum check."""
    groups = {}
    varying = varying_keys(plan)
    for r in results:
        s = r["summary"]
        if r["failed"] or not s or not isinstance(s.get("spectrum"), dict):
            continue
        label = group_label(plan, r["row"], ("ISEED",), varying)
        groups.setdefault(label, []).append(s)
    return groups


def plot_spectrum(summaries, path):
    """The mean spectrum of one set of seeds (see runfigures.spectrum_figure); a note when
    their spectra cannot be averaged, else None."""
    from . import runfigures

    frequency = summaries[0]["spectrum"].get("frequency")
    same = [s for s in summaries if s["spectrum"].get("frequency") == frequency]
    try:
        data = runfigures.mean_spectrum(same)
    except (KeyError, TypeError, IndexError, ValueError, ZeroDivisionError) as e:
        return "%s: no figure, the spectra cannot be averaged (%r)" % (os.path.basename(path), e)
    runfigures.save(runfigures.spectrum_figure(data), path, dpi=90)
    if len(same) < len(summaries):
        return "%s: %d of %d runs left out: their spectra have other frequencies (DT, " \
               "DURATION)" % (os.path.basename(path), len(summaries) - len(same), len(summaries))
    return None


def plot_spectra(plan, results, sweep_dir):
    """One figure per set of runs that differ only in their seed: the mean spectrum."""
    written, notes = [], []
    for label, summaries in sorted(spectrum_groups(plan, results).items()):
        path = spectrum_figure(sweep_dir, label)
        note = plot_spectrum(summaries, path)
        if note:
            notes.append(note)
        if os.path.isfile(path):
            written.append(path)
    return written, "; ".join(notes) or None


def figure_jobs(plan, results, sweep_dir):
    """Every figure of the sweep as a job: (name, function, arguments). Each function returns
    (paths written, a note or None) and raises OSError when a file cannot be written."""
    from . import loadfigures

    exponents = results[0].get("exponents", []) if results else []
    loads = os.path.join(sweep_dir, "loads.png")
    jobs = [("loads.png", lambda: ([loads] if plot_loads(plan, results, loads) else [], None)),
            ("fatigue figures", lambda: (loadfigures.plot_fatigue(plan, results, sweep_dir,
                                                                  exponents), None)),
            ("extremes figures", lambda: (loadfigures.plot_extremes(plan, results, sweep_dir),
                                          None)),
            ("curves.png", lambda: loadfigures.plot_curves(plan, results, sweep_dir))]
    for label, summaries in sorted(spectrum_groups(plan, results).items()):
        path = spectrum_figure(sweep_dir, label)
        jobs.append((os.path.basename(path), lambda s=summaries, p=path: _spectrum_job(s, p)))
    return jobs


def _spectrum_job(summaries, path):
    note = plot_spectrum(summaries, path)
    return ([path] if os.path.isfile(path) else []), note


# The jobs of the drawing under way, for the worker processes forked from this one: they
# inherit the jobs and the results with the memory, so nothing is sent to them but a number.
_JOBS = []


def _draw_job(index):
    name, function = _JOBS[index]
    return _run_job(name, function)


def _run_job(name, function):
    import warnings
    try:
        with warnings.catch_warnings():
            # matplotlib's remarks on empty legends or log axes of zeros are not the user's
            warnings.simplefilter("ignore")
            return function()
    except OSError as e:
        return [], "%s: cannot write %s" % (name, describe_os_error(e))
    except (ValueError, TypeError, KeyError, IndexError, ArithmeticError, RuntimeError) as e:
        # A summary holding what the figure cannot draw: named, never a traceback.
        return [], "%s: not drawn (%s: %s)" % (name, type(e).__name__, e)


def _worker_start():
    # A worker ends quietly with the sweep: the sweep itself reports a signal.
    for name in ("SIGINT", "SIGTERM", "SIGHUP"):
        if hasattr(signal, name):
            signal.signal(getattr(signal, name), signal.SIG_DFL)


def warm_up():
    """Imports matplotlib in a thread of its own, while the runs go: the figures then start
    at once, and the worker processes forked for them inherit it."""
    def load():
        try:
            from . import runfigures
            runfigures.prime()
            from . import loadfigures  # noqa: F401
        except Exception:  # a missing or broken matplotlib is reported by draw_figures
            pass
    global _WARMING
    _WARMING = threading.Thread(target=load, name="import matplotlib", daemon=True)
    _WARMING.start()


_WARMING = None  # the thread of warm_up()


def _workers(count):
    """How many processes draw the figures: one per figure up to the cores, or 1 (in this
    process) where processes cannot be forked."""
    if count < 2 or not hasattr(os, "fork"):
        return 1
    try:
        import multiprocessing
        multiprocessing.get_context("fork")
    except (ImportError, ValueError):
        return 1
    return max(1, min(count, os.cpu_count() or 1))


def draw_figures(plan, results, sweep_dir, workers=None):
    """Draws every figure once, in parallel processes where the machine allows (`workers`,
    default: one per figure up to the cores). Returns (paths, a note or None)."""
    if _WARMING is not None:
        _WARMING.join()  # no process is forked while an import is half done
    try:
        from . import runfigures
        runfigures.pyplot()
    except ImportError:
        return [], "no figures: matplotlib is missing (Debian: apt-get install python3-matplotlib)"
    jobs = figure_jobs(plan, results, sweep_dir)
    workers = _workers(len(jobs)) if workers is None else workers
    outcomes = []
    if workers <= 1:
        outcomes = [_run_job(name, function) for name, function in jobs]
    else:
        import concurrent.futures
        import multiprocessing
        global _JOBS
        _JOBS = [(name, function) for name, function in jobs]
        pool = concurrent.futures.ProcessPoolExecutor(
            max_workers=workers, mp_context=multiprocessing.get_context("fork"),
            initializer=_worker_start)
        try:
            futures = [pool.submit(_draw_job, i) for i in range(len(jobs))]
            for (name, _), future in zip(jobs, futures):
                try:
                    outcomes.append(future.result())
                except concurrent.futures.process.BrokenProcessPool:
                    outcomes.append(([], "%s: not drawn, its process ended" % name))
        finally:
            pool.shutdown(wait=True, cancel_futures=True)
            _JOBS = []
    paths, notes = [], []
    for written, note in outcomes:
        paths += written
        if note:
            notes.append(note)
    return paths, "; ".join(notes) or None
