"""python3 -m emass.chart: the script tools/chart.py (docs/tools/), with its options and exit statuses."""
if __name__ == "__main__":
    from ._tools import main
    main("chart.py")
