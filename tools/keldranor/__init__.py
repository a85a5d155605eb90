"""The KELDRANOR workbench: load-case sweeps through the stand-in host keldranor-run, and
readers of what runs and sweeps write.

The commands in tools/ (keldranor-sweep, plot_trace.py, plot_spectrum.py, fort98_to_csv.py)
are thin entry points into these modules. A user script that puts tools/ on sys.path can
read the outputs with keldranor.readers (summary.json, loads.csv, the fort.98 and fort.99
traces, sweep_plan.json and sweep.csv). The sweep itself: keldranor.plan (sweep file, case and
wind files, run folders), keldranor.local and keldranor.slurm (running; keldranor.slurmqueue
asks squeue which tasks are left), keldranor.collect (exit statuses, reasons, sweep.csv),
keldranor.compare (two sweeps side by side), keldranor.sweepfigures, keldranor.cli (the
command line). Every file the tools write goes through keldranor.atomic: whole or not at all.
"""
