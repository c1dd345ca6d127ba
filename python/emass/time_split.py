"""python3 -m emass.time_split: the script tools/time_split.py (docs/tools/), with its options and exit statuses."""
if __name__ == "__main__":
    from ._tools import main
    main("time_split.py")
