"""python3 -m emass.pes_map: the script tools/pes_map.py (docs/tools/), with its options and exit statuses."""
if __name__ == "__main__":
    from ._tools import main
    main("pes_map.py")
