#!/usr/bin/python3
"""emass correct side by side with scikit-learn's GaussianProcessRegressor.

For each stored training set (KR*'s run over the 2020 table, trained on the
2020 masses and on AME2003), in one run on the same cores:

  - `emass correct --save` (the whole command: reading, training, the rim
    scale, the corrected table of the training nuclei), its wall time;
  - scikit-learn on the same residuals (read back from the saved file), the
    same kernel (amplitude^2 x anisotropic RBF + white noise), bounds and
    starting point, its wall time and hyperparameters;
  - the floor: one LAPACK dpotrf of the training covariance at the trained
    hyperparameters (OpenBLAS's own, threaded, on the same cores), and the
    number of factorisations emass's training made;
  - applying the saved 2020 correction to the prediction table's 10 208
    nuclei (`emass correct --correction`), against scikit-learn's predict of
    the means and standard deviations alone.

numpy and scipy are pointed at Debian's threaded OpenBLAS (LD_LIBRARY_PATH,
OPENBLAS_NUM_THREADS), whatever the system's BLAS alternative, so both sides
use the same library on the same number of cores.

usage: bench/correction_vs_sklearn.py [--emass build/emass] [--jobs N] [--sets mas20,ame2003]
                                      [--no-apply] [--json FILE]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

OPENBLAS = "/usr/lib/x86_64-linux-gnu/openblas-pthread"
TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def relaunch_with_openblas(jobs):
    """Runs this script again with numpy on the threaded OpenBLAS."""
    env = dict(os.environ)
    if env.get("EMASS_BENCH_OPENBLAS") == str(jobs):
        return
    env["EMASS_BENCH_OPENBLAS"] = str(jobs)
    env["LD_LIBRARY_PATH"] = OPENBLAS + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    env["OPENBLAS_NUM_THREADS"] = str(jobs)
    os.execve(sys.executable, [sys.executable] + sys.argv, env)


def blas_in_use():
    with open("/proc/self/maps") as maps:
        libs = {line.split()[-1] for line in maps if "blas" in line or "lapack" in line}
    return sorted(libs)


def read_correction(path):
    """The training nuclei (Z, N, residual) and the hyperparameters of a saved correction."""
    nuclei, processes = [], []
    with open(path) as f:
        lines = f.read().splitlines()
    at = 0
    while not lines[at].startswith("nuclei "):
        if lines[at].startswith("process "):
            w = lines[at].split()
            processes.append([float(v) for v in w[2:7]])
        at += 1
    count = int(lines[at].split()[1])
    for line in lines[at + 1:at + 1 + count]:
        z, n, mth, mexp = line.split()
        nuclei.append((float(z), float(n), float(mexp) - float(mth)))
    return nuclei, processes


def run_emass(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("bench: %s ended with status %d: %s" % (" ".join(command), done.returncode, done.stderr))
    return seconds, done.stdout


def sklearn_fit(X, y):
    from sklearn.gaussian_process import GaussianProcessRegressor
    from sklearn.gaussian_process.kernels import ConstantKernel, RBF, WhiteKernel
    import numpy as np
    sd = float(np.std(y))
    # The bounds and the starting point of emass's search (gaussian_process.cpp).
    kernel = (ConstantKernel(sd ** 2, ((1e-3 * sd) ** 2, (100 * sd) ** 2))
              * RBF([3.0, 3.0], (0.3, 60.0))
              + WhiteKernel((0.5 * sd) ** 2, ((1e-3 * sd) ** 2, (10 * sd) ** 2)))
    gp = GaussianProcessRegressor(kernel=kernel, alpha=0.0, normalize_y=False, n_restarts_optimizer=0)
    start = time.perf_counter()
    gp.fit(X, y)
    seconds = time.perf_counter() - start
    k = gp.kernel_
    h = [float(np.sqrt(k.k1.k1.constant_value)), float(k.k1.k2.length_scale[0]),
         float(k.k1.k2.length_scale[1]), float(np.sqrt(k.k2.noise_level))]
    return gp, seconds, h, float(gp.log_marginal_likelihood_value_)


def dpotrf_floor(X, h, repeats=3):
    """The best of a few LAPACK dpotrf of K + sn^2 I at h (OpenBLAS, threaded)."""
    import numpy as np
    from scipy.linalg import lapack
    d = (X[:, None, :] - X[None, :, :]) / np.array([h[1], h[2]])
    K = h[0] ** 2 * np.exp(-0.5 * (d ** 2).sum(axis=2)) + h[3] ** 2 * np.eye(len(X))
    best = float("inf")
    for _ in range(repeats):
        A = np.asfortranarray(K.copy())
        start = time.perf_counter()
        _, info = lapack.dpotrf(A, lower=1, overwrite_a=1)
        best = min(best, time.perf_counter() - start)
        assert info == 0
    return best


def factorisations(emass, tables, reference, jobs):
    """The steps and factorisations of emass's training, from --validate's notes."""
    _, out = run_emass([emass, "correct", *tables, "--reference", reference, "--validate", "--jobs", str(jobs)])
    for line in out.splitlines():
        if line.startswith("# training of "):
            return line[2:]
    return "?"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--emass", default=os.path.join(TOP, "build", "emass"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--sets", default="mas20,ame2003")
    ap.add_argument("--no-apply", action="store_true")
    ap.add_argument("--json")
    a = ap.parse_args()
    relaunch_with_openblas(a.jobs)
    import numpy as np

    run = [os.path.join(TOP, "results/krstar-mas20/EMASS.DAT"), os.path.join(TOP, "results/krstar-mas20/extra/EMASS.DAT")]
    references = {"mas20": os.path.join(TOP, "data/mass.mas20"), "ame2003": os.path.join(TOP, "data/AME2003.dat")}
    report = {"date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), "jobs": a.jobs,
              "load_average": os.getloadavg(), "blas": blas_in_use(), "sets": {}}
    print("# %s, %d threads, load %.1f %.1f %.1f; numpy on %s" %
          (report["date"], a.jobs, *report["load_average"], ", ".join(report["blas"]) or "?"))
    with tempfile.TemporaryDirectory() as work:
        for name in a.sets.split(","):
            saved = os.path.join(work, name + ".corr")
            emass_s, _ = run_emass([a.emass, "correct", *run, "--reference", references[name], "--save", saved,
                                    "--csv", "--jobs", str(a.jobs)])
            nuclei, processes = read_correction(saved)
            X = np.array([[z, n] for z, n, _ in nuclei])
            y = np.array([r for _, _, r in nuclei])
            gp, sk_s, sk_h, sk_lml = sklearn_fit(X, y)
            ours = processes[0][:4]
            rel = [abs(o - s) / abs(s) for o, s in zip(ours, sk_h)]
            floor = dpotrf_floor(X, ours)
            steps = factorisations(a.emass, run, references[name], a.jobs)
            entry = {"nuclei": len(nuclei), "emass_seconds": emass_s, "sklearn_seconds": sk_s,
                     "ratio": sk_s / emass_s, "emass_h": ours, "sklearn_h": sk_h,
                     "emass_lml": processes[0][4], "sklearn_lml": sk_lml, "relative_difference": rel,
                     "dpotrf_seconds": floor, "training": steps}
            report["sets"][name] = entry
            print("%-8s %5d nuclei: emass %7.2f s, scikit-learn %7.2f s: %5.1f times faster; dpotrf floor %.3f s"
                  % (name, len(nuclei), emass_s, sk_s, sk_s / emass_s, floor))
            print("         %s" % steps)
            print("         emass        h = %s, log p = %.6f" % (" ".join("%.8g" % v for v in ours), processes[0][4]))
            print("         scikit-learn h = %s, log p = %.6f" % (" ".join("%.8g" % v for v in sk_h), sk_lml))
            print("         relative differences %s" % " ".join("%.1e" % v for v in rel))
            if name == "mas20" and not a.no_apply:
                table = os.path.join(TOP, "tables/krstar-mas20/run/EMASS.DAT")
                apply_s, out = run_emass([a.emass, "correct", table, "--correction", saved, "--reference",
                                          references["mas20"], "--csv", "--jobs", str(a.jobs)])
                lines = out.splitlines()
                names = lines[0].split(",")
                iz, inn = names.index("Z"), names.index("N")
                T = np.array([[float(r.split(",")[iz]), float(r.split(",")[inn])] for r in lines[1:]])
                start = time.perf_counter()
                gp.predict(T, return_std=True)
                sk_apply = time.perf_counter() - start
                report["apply"] = {"nuclei": len(T), "emass_seconds": apply_s, "sklearn_predict_std_seconds": sk_apply}
                print("apply    %5d nuclei: emass %7.2f s (means, variances, the pairs' covariances, the whole "
                      "command); scikit-learn predict(return_std) %.2f s" % (len(T), apply_s, sk_apply))
    if a.json:
        with open(a.json, "w") as f:
            json.dump(report, f, indent=1)
    return report


if __name__ == "__main__":
    main()
