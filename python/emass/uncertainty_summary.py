"""python3 -m emass.uncertainty_summary: the script tools/uncertainty_summary.py (docs/tools/), with its options and exit statuses."""
if __name__ == "__main__":
    from ._tools import main
    main("uncertainty_summary.py")
