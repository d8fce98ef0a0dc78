"""What a picture of the program shows: the rope's orange on black.

Every scan here runs in PIL's C code (a colour count, a mask and its bounds), never pixel by pixel
in Python: a poll of a 1536 x 1536 window must cost less than the program it watches.
"""

from PIL import Image, ImageChops

ORANGE = (255, 192, 64)
BLACK = (0, 0, 0)


def colours(image):
    """The set of distinct colours in an image."""
    found = image.getcolors(256)  # a picture of the program has two: counted in a small table
    if found is None:
        found = image.getcolors(image.width * image.height)
    return {c for _, c in found}


def colour_mask(image, colour, equal=True):
    """A mode "L" image: 255 where the pixel is (or, equal=False, is not) `colour`, else 0."""
    # Each channel to 255 where it matches, then the three weighed into one grey: 255 only where
    # all three matched.
    lut = [255 if (v == c) == equal else 0 for c in colour for v in range(256)]
    rgb = image if image.mode == "RGB" else image.convert("RGB")
    grey = rgb.point(lut).convert("L")
    if equal:
        return grey.point([255 if v == 255 else 0 for v in range(256)])
    return grey.point([255 if v else 0 for v in range(256)])


def _points(mask):
    """(x, y) of every set pixel of a mask, in row order."""
    box = mask.getbbox()
    if box is None:
        return []
    left, top, right, bottom = box
    width = right - left
    data = mask.crop(box).getdata()
    return [(left + i % width, top + i // width) for i, v in enumerate(data) if v]


def orange_points(image):
    """(x, y) of every pixel in the rope's colour."""
    return _points(colour_mask(image, ORANGE))


def lit(image):
    """(x, y) of every pixel that is not black, as a set."""
    return set(_points(colour_mask(image, BLACK, equal=False)))


def mixed_blocks(image, n):
    """Top-left corners of the n x n blocks of an image scaled up n times that are not one
    colour: none when every frame pixel shows as a crisp block."""
    columns, rows = image.width // n, image.height // n
    if not columns or not rows:
        return []
    rgb = image if image.mode == "RGB" else image.convert("RGB")
    whole = rgb.crop((0, 0, columns * n, rows * n))
    # Each block's middle pixel, spread over its block again: a block of one colour is unchanged.
    sampled = whole.resize((columns, rows), Image.Resampling.NEAREST)
    blocks = sampled.resize(whole.size, Image.Resampling.NEAREST)
    differs = colour_mask(ImageChops.difference(whole, blocks), BLACK, equal=False)
    # A block with any differing pixel averages to more than 0.
    return [(x * n, y * n) for x, y in _points(differs.reduce(n))]


class Rope:
    """Summary of the orange pixels of one picture: how many, and their bounds. `points`, every
    one of them, is worked out when asked for."""

    def __init__(self, image):
        self._mask = colour_mask(image, ORANGE)
        self._points = None
        self.count = self._mask.histogram()[255]
        box = self._mask.getbbox()
        if box:
            self.left, self.top, right, bottom = box
            self.right, self.bottom = right - 1, bottom - 1
        else:
            self.left = self.right = self.top = self.bottom = None

    @property
    def points(self):
        """(x, y) of every orange pixel, in row order."""
        if self._points is None:
            self._points = _points(self._mask)
        return self._points

    def __repr__(self):
        return (f"Rope(count={self.count}, x={self.left}..{self.right}, "
                f"y={self.top}..{self.bottom})")
