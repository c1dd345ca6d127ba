"""python3 -m emass.nubase_compare: the script tools/nubase_compare.py (docs/tools/), with its options and exit statuses."""
if __name__ == "__main__":
    from ._tools import main
    main("nubase_compare.py")
