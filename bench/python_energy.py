#!/usr/bin/python3
"""The cost of the Python module over the C++ program, in one process:

1. the energy at a shape: emass.Nucleus.energy against the same call made
   in a C++ loop (NucleusEnergy.time_cpp_calls), at a shape computed once so
   that both measure the call and the remembered shell corrections, not the
   spectrum (the largest share the module's part can have);
2. a run of a chain: emass.run against the command `emass run` with the
   same options, whole runs alternated.

    PYTHONPATH=build/python bench/python_energy.py [--calls N] [--chain-runs K] [--emass build/emass]
"""
import argparse
import os
import resource
import subprocess
import tempfile
import time

import emass


def energy_call(calls):
    n = emass.Nucleus(Z=82, A=208, set="KR")
    n.energy(beta2=0.1, beta4=0.02)
    best_py, best_cpp = float("inf"), float("inf")
    for _ in range(5):
        best_cpp = min(best_cpp, n._energy.time_cpp_calls(0.1, 0.0, 0.02, 0.0, calls))
        energy = n.energy
        t0 = time.perf_counter()
        for _ in range(calls):
            energy(0.1, 0.0, 0.02)
        best_py = min(best_py, (time.perf_counter() - t0) / calls)
    print(f"energy at a shape: C++ {best_cpp * 1e6:.3f} us, Python {best_py * 1e6:.3f} us a call, "
          f"{(best_py - best_cpp) * 1e6:.3f} us more (best of 5 x {calls} calls)")


def chain(runs, exe):
    args = dict(set="KR", Z=50, A=(112, 118), jobs=2, reference=os.path.join(os.path.dirname(__file__), "..", "data",
                                                                              "AME2003.dat"))
    command = [exe, "run", "--set", "KR", "--Z", "50:50", "--A", "112:118", "--jobs", "2", "--quiet", "--reference",
               args["reference"]]
    times = {"command": [], "module": []}
    cpu = {"command": [], "module": []}
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
            t0, c0 = time.perf_counter(), resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run(command + ["--output-dir", a], check=True, capture_output=True)
            c1 = resource.getrusage(resource.RUSAGE_CHILDREN)
            times["command"].append(time.perf_counter() - t0)
            cpu["command"].append(c1.ru_utime + c1.ru_stime - c0.ru_utime - c0.ru_stime)
            t0, p0 = time.perf_counter(), time.process_time()
            emass.run(output_dir=b, progress=False, **args)
            times["module"].append(time.perf_counter() - t0)
            cpu["module"].append(time.process_time() - p0)
            assert open(os.path.join(a, "EMASS.DAT"), "rb").read() == open(os.path.join(b, "EMASS.DAT"), "rb").read()
    ratios = sorted(m / c for m, c in zip(times["module"], times["command"]))
    print(f"chain 112-118Sn, KR, 2 threads: command median {sorted(times['command'])[runs // 2]:.2f} s, module "
          f"median {sorted(times['module'])[runs // 2]:.2f} s, module/command pair by pair: median "
          f"{ratios[runs // 2]:.3f} (min {ratios[0]:.3f}, max {ratios[-1]:.3f}) over {runs} pairs; same EMASS.DAT")
    cpu_ratios = sorted(m / c for m, c in zip(cpu["module"], cpu["command"]))
    print(f"  CPU time (user + sys, all threads): command median {sorted(cpu['command'])[runs // 2]:.2f} s, module "
          f"median {sorted(cpu['module'])[runs // 2]:.2f} s, module/command: median {cpu_ratios[runs // 2]:.3f} "
          f"(min {cpu_ratios[0]:.3f}, max {cpu_ratios[-1]:.3f})")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--calls", type=int, default=200000)
    p.add_argument("--chain-runs", type=int, default=5)
    p.add_argument("--emass", default=os.path.join(os.path.dirname(__file__), "..", "build", "emass"))
    a = p.parse_args()
    energy_call(a.calls)
    if a.chain_runs > 0:
        chain(a.chain_runs, a.emass)


if __name__ == "__main__":
    main()
