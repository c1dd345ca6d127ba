"""python3 -m emass.level_diagram: the script tools/level_diagram.py (docs/tools/), with its options and exit statuses."""
if __name__ == "__main__":
    from ._tools import main
    main("level_diagram.py")
