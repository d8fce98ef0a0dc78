"""What a picture of the program shows: the rope's orange on black."""

ORANGE = (255, 192, 64)
BLACK = (0, 0, 0)


def colours(image):
    """The set of distinct colours in an image."""
    return {c for _, c in image.getcolors(image.width * image.height)}


def orange_points(image):
    """(x, y) of every pixel in the rope's colour."""
    width = image.width
    return [(i % width, i // width) for i, c in enumerate(image.getdata()) if c == ORANGE]


class Rope:
    """Summary of the orange pixels of one picture."""

    def __init__(self, image):
        self.points = orange_points(image)
        self.count = len(self.points)
        if self.points:
            xs = [p[0] for p in self.points]
            ys = [p[1] for p in self.points]
            self.left, self.right = min(xs), max(xs)
            self.top, self.bottom = min(ys), max(ys)
        else:
            self.left = self.right = self.top = self.bottom = None

    def __repr__(self):
        return (f"Rope(count={self.count}, x={self.left}..{self.right}, "
                f"y={self.top}..{self.bottom})")
