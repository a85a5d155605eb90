"""The sweep's figures: the loads against wind speed and the spectrum of each set of seeds."""

import importlib
import math
import os
import re
import signal
import threading

from .atomic import save_figure
from .common import death_signal
from .readers import LOAD_KEYS, STATISTICS
from .values import canonical


def varying_keys(plan):
    """The swept keys that take more than one value (a key given one value sets all runs),
    but the values a template gives each wind-speed bin and any key whose value follows
    UMEAN (one value per wind speed, as a DLC template's TURB): a figure that split the runs
    by them would draw each bin apart, and name its files by them."""
    per_bin = plan.get("per_bin_keys") or []
    rows = plan["rows"]
    keys = []
    for k in plan["keys"]:
        if k in per_bin or len({canonical(k, r["values"][k]) for r in rows}) < 2:
            continue
        if k != "UMEAN" and "UMEAN" in plan["keys"]:
            by_speed = {}
            for r in rows:
                by_speed.setdefault(canonical("UMEAN", r["values"]["UMEAN"]), set()).add(
                    canonical(k, r["values"][k]))
            if all(len(v) == 1 for v in by_speed.values()):
                continue
        keys.append(k)
    return keys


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
    from .windspeedfigures import TITLES, _grid, _note, fit_panels, zero_channels

    zero = zero_channels(results)
    panels = []
    for key in [k for k in LOAD_KEYS if k not in zero] or ["FX"]:
        unit = units.get(key, "N" if key.startswith("F") else "N m")
        title = TITLES[key]
        panels.append((key, "%s%s [k%s]" % (title[0].upper(), title[1:], unit)))
    fig, flat = _grid(plt, len(panels))
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for (label, runs), colour in zip(sorted(groups.items()), colours * 10):
        # The runs of one wind speed (its seeds) sit at that speed, on one another: shifted
        # sideways they would read as runs at other speeds.
        for ax, (key, title) in zip(flat, panels):
            # One call per kind of mark for all the runs of the group: a sweep of thousands
            # of runs draws as fast as one of a few.
            by_speed = {}
            xs, means, lows, highs, stds = [], [], [], [], []
            scale = 1.0e-3
            for u, loads in runs:
                st = {k: number((loads.get(key) or {}).get(k)) for k in STATISTICS}
                if st["mean"] is None:
                    continue
                xs.append(u)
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
    fig.suptitle("Rotor loads, one marker per run at its wind speed: mean, one standard "
                 "deviation (bar), min to max (thin line);\nthe line joins the means over "
                 "the runs at each wind speed", fontsize=11)
    fit_panels(fig, flat, True, bottom=0.03)
    save_figure(fig, path, dpi=100)
    return True


def by_speed(label):
    """A sort key that orders labels by their numbers: 'UMEAN=4' before 'UMEAN=10'."""
    parts = re.split(r"(-?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?)", label)
    return tuple(float(p) if i % 2 else p for i, p in enumerate(parts))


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


def spectrum_sets(plan, results):
    """spectrum_groups' (label, summaries), slowest wind speed first."""
    return sorted(spectrum_groups(plan, results).items(), key=lambda g: by_speed(g[0]))


def plot_spectrum(summaries, path):
    """The mean spectrum of one set of seeds (see tracefigures.spectrum_figure); a note when
    their spectra cannot be averaged, else None."""
    from . import tracefigures

    frequency = summaries[0]["spectrum"].get("frequency")
    same = [s for s in summaries if s["spectrum"].get("frequency") == frequency]
    try:
        data = tracefigures.mean_spectrum(same)
    except (KeyError, TypeError, IndexError, ValueError, ZeroDivisionError) as e:
        return "%s: no figure, the spectra cannot be averaged (%r)" % (os.path.basename(path), e)
    tracefigures.save(tracefigures.spectrum_figure(data), path, dpi=90)
    if len(same) < len(summaries):
        return "%s: %d of %d runs left out: their spectra have other frequencies (DT, " \
               "DURATION)" % (os.path.basename(path), len(summaries) - len(same), len(summaries))
    return None


def plot_spectra(plan, results, sweep_dir):
    """One figure per set of runs that differ only in their seed: the mean spectrum."""
    written, notes = [], []
    for label, summaries in spectrum_sets(plan, results):
        path = spectrum_figure(sweep_dir, label)
        note = plot_spectrum(summaries, path)
        if note:
            notes.append(note)
        if os.path.isfile(path):
            written.append(path)
    return written, "; ".join(notes) or None


def figure_jobs(plan, results, sweep_dir):
    """Every figure of the sweep as a job: (name, function). Each function returns
    (paths written, a note or None) and raises OSError, naming the file, when a figure cannot
    be written (atomic.save_figure)."""
    from . import windspeedfigures

    exponents = results[0].get("exponents", []) if results else []
    loads = os.path.join(sweep_dir, "loads.png")
    jobs = [("loads.png", lambda: ([loads] if plot_loads(plan, results, loads) else [], None)),
            ("fatigue figures", lambda: (windspeedfigures.plot_fatigue(plan, results, sweep_dir,
                                                                  exponents), None)),
            ("extremes figures", lambda: (windspeedfigures.plot_extremes(plan, results, sweep_dir),
                                          None)),
            ("curves.png", lambda: windspeedfigures.plot_curves(plan, results, sweep_dir))]
    for label, summaries in spectrum_sets(plan, results):
        path = spectrum_figure(sweep_dir, label)
        jobs.append((os.path.basename(path), lambda s=summaries, p=path: _spectrum_job(s, p)))
    return jobs


def _spectrum_job(summaries, path):
    note = plot_spectrum(summaries, path)
    return ([path] if os.path.isfile(path) else []), note


def _run_job(name, function):
    """(paths written, a note or None, [(path, reason)] of a figure that could not be
    written)."""
    import logging
    import warnings
    # matplotlib's remarks on empty legends or log axes of zeros are not the user's: some
    # come as warnings, the legend's through its logger.
    quiet = logging.getLogger("matplotlib")
    level = quiet.level
    quiet.setLevel(logging.ERROR)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            written, note = function()
            return written, note, []
    except OSError as e:
        return [], None, [(e.filename or name, e.strerror or str(e))]
    except (ValueError, TypeError, KeyError, IndexError, ArithmeticError, RuntimeError) as e:
        # A summary holding what the figure cannot draw: named, never a traceback.
        return [], "%s: not drawn (%s: %s)" % (name, type(e).__name__, e), []
    finally:
        quiet.setLevel(level)


def _worker_start():
    # A worker ends quietly with the sweep: the sweep itself reports a signal.
    for name in ("SIGINT", "SIGTERM", "SIGHUP"):
        if hasattr(signal, name):
            signal.signal(getattr(signal, name), signal.SIG_DFL)


MISSING = "no figures: matplotlib is missing (Debian: apt-get install python3-matplotlib)"

# Up to this many runs, the figures are drawn by the figure process, which has imported
# matplotlib while the runs went: sending it the results costs less than importing
# matplotlib here (about half a second; sending costs about 0.5 ms a run of the stand-in's
# summaries, their spectrum check included).
SEND_LIMIT = 1000


def warm_up(separate_process=True):
    """Gets matplotlib imported while the sweep does something else, so that the figures
    start at once. Where processes can be forked (and `separate_process`), in a figure
    process forked now, before any thread: it imports matplotlib and waits for the results,
    and the sweep's own interpreter stays free to start and follow the runs. Otherwise in a
    thread of this process."""
    global _WARMING, _FIGURE_PROCESS
    if separate_process and hasattr(os, "fork") and threading.active_count() == 1:
        try:
            _FIGURE_PROCESS = FigureProcess()
            return
        except OSError:
            _FIGURE_PROCESS = None

    def load():
        try:
            _import_matplotlib()
        except Exception:  # a missing or broken matplotlib is reported by draw_figures
            pass
    _WARMING = threading.Thread(target=load, name="import matplotlib", daemon=True)
    _WARMING.start()


def _import_matplotlib():
    from . import tracefigures
    tracefigures.prime()
    importlib.import_module(".windspeedfigures", __package__)


def end_warm_up():
    """Ends a figure process that was not asked to draw (a sweep that ended early)."""
    global _FIGURE_PROCESS
    if _FIGURE_PROCESS is not None:
        _FIGURE_PROCESS.close()
        _FIGURE_PROCESS = None


_WARMING = None  # the thread of warm_up()
_FIGURE_PROCESS = None  # or the figure process


class FigureProcess:
    """A process forked from the sweep that imports matplotlib and draws the figures of the
    results it is sent, once. It ends when the sweep closes its end of the request pipe,
    whether the sweep ends well, fails or is killed (Linux also kills it with the sweep)."""

    def __init__(self):
        importlib.import_module("pickle")  # imported before the fork, for both sides
        self.awaiting = self.lost = False  # asked and not yet answered; the request lost
        request_read, self.request = os.pipe()
        try:
            self.reply, reply_write = os.pipe()
        except OSError:
            os.close(request_read)
            os.close(self.request)
            raise
        die_with_sweep = death_signal()
        self.pid = os.fork()
        if self.pid == 0:
            status = 1
            try:
                if die_with_sweep:
                    die_with_sweep()
                os.close(self.request)
                os.close(self.reply)
                status = _serve(request_read, reply_write)
            finally:
                os._exit(status)
        os.close(request_read)
        os.close(reply_write)

    def draw(self, plan, results, sweep_dir, workers):
        self.send(plan, results, sweep_dir, workers)
        return self.receive()

    def send(self, plan, results, sweep_dir, workers):
        """Asks for the figures; receive() waits for them."""
        import pickle
        self.awaiting = True
        try:
            _write_message(self.request, pickle.dumps((plan, results, sweep_dir, workers),
                                                      protocol=pickle.HIGHEST_PROTOCOL))
        except OSError:
            self.lost = True
        except BaseException:  # a signal stops the sweep: the figures are not waited for
            self.kill()
            raise
        os.close(self.request)
        self.request = None

    def receive(self):
        import pickle
        reply = None
        try:
            if not self.lost:
                reply = _read_message(self.reply)
        except OSError:
            pass
        except BaseException:
            self.kill()
            raise
        self.awaiting = False
        if reply is None:
            return [], "no figures: the process that draws them ended", []
        return pickle.loads(reply)

    def kill(self):
        if self.pid:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except OSError:
                pass

    def close(self):
        """Ends the process: at once when it was never asked to draw (it may still be
        importing), else once it has ended on its own."""
        if self.request is not None or self.awaiting:
            self.kill()
        for fd in (self.request, self.reply):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.request = self.reply = None
        if self.pid:
            try:
                os.waitpid(self.pid, 0)
            except ChildProcessError:
                pass
            self.pid = None


def _serve(requests, replies):
    """The figure process: imports matplotlib, then draws what one request asks."""
    import pickle
    _worker_start()
    try:
        _import_matplotlib()
        missing = None
    except ImportError:
        missing = MISSING
    except Exception as e:  # a broken matplotlib: said, as the figures would say it
        missing = "no figures: matplotlib cannot be imported (%s: %s)" % (type(e).__name__, e)
    pool = [] if missing else _start_pool(_workers(POOL_SIZE), (requests, replies))
    try:
        request = _read_message(requests)
    except OSError:
        request = None
    if request is None:  # the sweep ended without figures
        _end_pool(pool)
        return 0
    if pool:
        # The workers unpickle the results while this process does.
        _send_to_pool(pool, request)
    plan, results, sweep_dir, workers = pickle.loads(request)
    if missing:
        outcome = [], missing, []
    elif pool and (workers is None or workers > 1):
        outcome = _draw_pooled(pool, figure_jobs(plan, results, sweep_dir), workers)
    else:
        outcome = _draw_here(plan, results, sweep_dir, workers)
    try:
        _write_message(replies, pickle.dumps(outcome, protocol=pickle.HIGHEST_PROTOCOL))
    except OSError:
        return 1
    finally:
        _end_pool(pool)
    return 0


# The figure process forks this many workers (at most the cores) as soon as it has
# imported matplotlib: while the runs go, each draws a small figure of its own, which
# copies the pages a figure writes to, so that when the results come all start drawing at
# once (forking each then, from a process of matplotlib's size, and its first writes to the
# shared pages would cost a few milliseconds a figure, one after the other).
POOL_SIZE = 8


def _start_pool(size, inherited):
    """Forks `size` figure workers; returns [[pid, request fd, reply fd]] (fewer when a
    fork fails). `inherited`: this process's fds the workers close."""
    import gc
    gc.freeze()  # as in _draw_forked: kept out of the workers' garbage collections
    pool = []
    die_with_figure_process = death_signal()
    for _ in range(size):
        try:
            request_read, request_write = os.pipe()
        except OSError:
            break
        try:
            reply_read, reply_write = os.pipe()
        except OSError:
            os.close(request_read)
            os.close(request_write)
            break
        try:
            pid = os.fork()
        except OSError:
            for fd in (request_read, request_write, reply_read, reply_write):
                os.close(fd)
            break
        if pid == 0:
            status = 1
            try:
                if die_with_figure_process:
                    die_with_figure_process()
                for fd in [request_write, reply_read, *inherited] + \
                        [fd for _, w, r in pool for fd in (w, r)]:
                    os.close(fd)
                status = _pool_worker(request_read, reply_write)
            finally:
                os._exit(status)
        os.close(request_read)
        os.close(reply_write)
        pool.append([pid, request_write, reply_read])
    return pool


def _pool_worker(requests, replies):
    """A figure worker: the sweep's request (plan, results, sweep folder), then job numbers
    of figure_jobs() one at a time, each answered with the job's outcome, until the end of
    the pipe."""
    import pickle
    from . import tracefigures
    try:
        tracefigures.prime()
    except Exception:  # a figure that cannot be drawn says so in its job
        pass
    request = _read_message(requests)
    if request is None:
        return 0
    plan, results, sweep_dir, _ = pickle.loads(request)
    jobs = figure_jobs(plan, results, sweep_dir)
    while True:
        number = _read_message(requests)
        if number is None:
            return 0
        outcome = _run_job(*jobs[int.from_bytes(number, "little")])
        _write_message(replies, pickle.dumps(outcome, protocol=pickle.HIGHEST_PROTOCOL))


def _send_to_pool(pool, request):
    for worker in list(pool):
        try:
            _write_message(worker[1], request)
        except OSError:  # a worker that has ended takes no job
            _close_worker(pool, worker)


def _close_worker(pool, worker):
    pool.remove(worker)
    for fd in worker[1:]:
        _close_fd(fd)
    try:
        os.waitpid(worker[0], 0)
    except ChildProcessError:
        pass


def _end_pool(pool):
    """Ends every worker: all are told at once, so that they end side by side."""
    for worker in pool:
        _close_fd(worker[1])
        worker[1] = None
    for worker in list(pool):
        _close_worker(pool, worker)


def _close_fd(fd):
    if fd is not None:
        try:
            os.close(fd)
        except OSError:
            pass


def _draw_pooled(pool, jobs, workers):
    """Each job by a worker of the pool, as many at once as `workers` allows (None: all),
    the next job to the first worker done; like _draw_forked, without a fork. A job whose
    worker ends before it answers goes to another worker once (a worker may have been killed
    from outside); a second time it is named as not drawn."""
    import pickle
    import selectors
    outcomes = [None] * len(jobs)
    tries = [0] * len(jobs)
    waiting = list(range(len(jobs)))
    busy = {}  # reply fd -> (worker, job)
    limit = len(pool) if workers is None else workers
    with selectors.DefaultSelector() as selector:
        for worker in pool:
            selector.register(worker[2], selectors.EVENT_READ)
        idle = list(pool)
        while waiting or busy:
            while waiting and idle and len(busy) < limit:
                worker, index = idle.pop(0), waiting.pop(0)
                try:
                    _write_message(worker[1], index.to_bytes(8, "little"))
                    busy[worker[2]] = worker, index
                except OSError:
                    waiting.insert(0, index)
                    selector.unregister(worker[2])
                    _close_worker(pool, worker)
            if not busy:
                break  # no worker left
            for key, _ in selector.select():
                if key.fd not in busy:  # an idle worker that ended
                    selector.unregister(key.fd)
                    gone = [w for w in pool if w[2] == key.fd]
                    if gone and gone[0] in idle:
                        idle.remove(gone[0])
                        _close_worker(pool, gone[0])
                    continue
                worker, index = busy.pop(key.fd)
                reply = _read_message(key.fd)
                try:
                    outcomes[index] = pickle.loads(reply) if reply is not None else None
                except (pickle.UnpicklingError, EOFError, ValueError):
                    outcomes[index] = None
                if reply is None:  # the worker ended: the job is given once more
                    selector.unregister(key.fd)
                    _close_worker(pool, worker)
                    tries[index] += 1
                    if tries[index] < 2:
                        waiting.insert(0, index)
                elif waiting:
                    idle.append(worker)
                else:  # nothing left for it: it ends while the others draw
                    selector.unregister(key.fd)
                    _close_fd(worker[1])
                    worker[1] = None
    for index, outcome in enumerate(outcomes):
        if outcome is None:
            outcomes[index] = [], "%s: not drawn, its process ended" % jobs[index][0], []
    return _gather(outcomes)


def _write_message(fd, data):
    _write_all(fd, len(data).to_bytes(8, "little") + data)


def _write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def _read_message(fd):
    """One message, or None at the end of the pipe before a whole one."""
    head = _read_exactly(fd, 8)
    if head is None:
        return None
    return _read_exactly(fd, int.from_bytes(head, "little"))


def _read_exactly(fd, size):
    parts, left = [], size
    while left:
        part = os.read(fd, min(left, 1 << 20))
        if not part:
            return None
        parts.append(part)
        left -= len(part)
    return b"".join(parts)


def _workers(count):
    """How many processes draw the figures: one per figure up to the cores, or 1 (in this
    process) where processes cannot be forked."""
    if count < 2 or not hasattr(os, "fork"):
        return 1
    return max(1, min(count, os.cpu_count() or 1))


def start_figures(plan, results, sweep_dir, workers=None):
    """Starts the figures as draw_figures() draws them and returns a function without
    arguments that returns its outcome: the figure process draws them meanwhile (the sweep
    writes its tables), else they are drawn when the function is called."""
    process = _FIGURE_PROCESS
    if process is None or len(results) > SEND_LIMIT:
        return lambda: draw_figures(plan, results, sweep_dir, workers)
    try:
        process.send(plan, results, sweep_dir, workers)
    except BaseException:
        end_warm_up()
        raise

    def outcome():
        try:
            return process.receive()
        finally:
            end_warm_up()
    return outcome


def draw_figures(plan, results, sweep_dir, workers=None):
    """Draws every figure once, in parallel processes where the machine allows (`workers`,
    default: one per figure up to the cores). Returns (paths, a note or None, [(path,
    reason)] of each figure that could not be written)."""
    if _FIGURE_PROCESS is not None:
        try:
            if len(results) <= SEND_LIMIT:
                return _FIGURE_PROCESS.draw(plan, results, sweep_dir, workers)
        finally:
            end_warm_up()
    if _WARMING is not None:
        _WARMING.join()  # no process is forked while an import is half done
    try:
        from . import tracefigures
        tracefigures.pyplot()
    except ImportError:
        return [], MISSING, []
    return _draw_here(plan, results, sweep_dir, workers)


def _draw_here(plan, results, sweep_dir, workers):
    jobs = figure_jobs(plan, results, sweep_dir)
    workers = _workers(len(jobs)) if workers is None else workers
    if workers <= 1:
        outcomes = [_run_job(name, function) for name, function in jobs]
    else:
        outcomes = _draw_forked(jobs, workers)
    return _gather(outcomes)


def _gather(outcomes):
    """(paths, a note or None, [(path, reason)]) of the jobs' outcomes."""
    paths, notes, unwritten = [], [], []
    for written, note, lost in outcomes:
        paths += written
        unwritten += lost
        if note:
            notes.append(note)
    return paths, "; ".join(notes) or None, unwritten


def _draw_forked(jobs, workers):
    """Each job in a process forked from this one, `workers` at once: it inherits matplotlib
    and the results with the memory, and sends back only its outcome."""
    import gc
    import pickle
    import selectors
    outcomes = [None] * len(jobs)
    waiting = list(range(len(jobs)))
    running = {}  # read end of the outcome pipe -> [job, pid, bytes so far]
    # What the processes inherit (matplotlib, the results) is kept out of their garbage
    # collections: each would walk it all, and copy every page it touches.
    gc.freeze()
    try:
        with selectors.DefaultSelector() as selector:
            while waiting or running:
                while waiting and len(running) < workers:
                    index = waiting.pop(0)
                    read_end, write_end = os.pipe()
                    pid = os.fork()
                    if pid == 0:
                        _draw_child(jobs[index], read_end, write_end)
                    os.close(write_end)
                    running[read_end] = [index, pid, []]
                    selector.register(read_end, selectors.EVENT_READ)
                for key, _ in selector.select():
                    fd = key.fd
                    part = os.read(fd, 1 << 16)
                    if part:
                        running[fd][2].append(part)
                        continue
                    index, pid, parts = running.pop(fd)
                    selector.unregister(fd)
                    os.close(fd)
                    os.waitpid(pid, 0)
                    try:
                        outcomes[index] = pickle.loads(b"".join(parts))
                    except (pickle.UnpicklingError, EOFError, ValueError):
                        outcomes[index] = ([], "%s: not drawn, its process ended"
                                           % jobs[index][0], [])
    finally:
        gc.unfreeze()
    return outcomes


def _draw_child(job, read_end, write_end):
    status = 1
    try:
        import pickle
        os.close(read_end)
        _worker_start()
        _write_all(write_end, pickle.dumps(_run_job(*job), protocol=pickle.HIGHEST_PROTOCOL))
        status = 0
    finally:
        os._exit(status)
