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


def lit(image):
    """(x, y) of every pixel that is not black, as a set."""
    width = image.width
    return {(i % width, i // width) for i, c in enumerate(image.getdata()) if c != BLACK}


def mixed_blocks(image, n):
    """Top-left corners of the n x n blocks of an image scaled up n times that are not one
    colour: none when every frame pixel shows as a crisp block."""
    pixels = image.load()
    return [(x, y) for y in range(0, image.height - n + 1, n)
            for x in range(0, image.width - n + 1, n)
            if len({pixels[x + i, y + j] for i in range(n) for j in range(n)}) > 1]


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
