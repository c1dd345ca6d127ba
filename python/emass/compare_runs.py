"""python3 -m emass.compare_runs: the script tools/compare_runs.py (docs/tools/), with its options and exit statuses."""
if __name__ == "__main__":
    from ._tools import main
    main("compare_runs.py")
