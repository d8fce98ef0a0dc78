#!/usr/bin/python3
"""The page left alone, in Chromium: a still rope costs no WebGL call, while the step clock goes
on. The same command line as page_test.py, whose fixture it uses:

    idle_test.py --page build/web/index.html --ropetrace build/web/native/tests/ropetrace \
                 --shots DIR [--node-modules DIR] [TestClass ...]
"""
import sys

import page_test
from page_test import Case, Page

# Counts the page's WebGL draw calls: methods are looked up on the prototype at each call.
COUNT_DRAWS = """
const gl = WebGLRenderingContext.prototype;
if (!gl.__counted) {
  const drawArrays = gl.drawArrays;
  window.__draws = 0;
  gl.drawArrays = function(...args) { ++window.__draws; return drawArrays.apply(this, args); };
  gl.__counted = true;
}
"""


class IdleTest(Case):
    def test_a_still_rope_draws_nothing_while_its_steps_go_on(self):
        page = Page(self)
        page.wait_for_program()
        page.js(COUNT_DRAWS)
        draws = lambda: page.js("return window.__draws")
        run, check = self.replay(page)
        page.mouse("move", 300, 100)
        run(60, 300, 100)
        self.assertGreater(draws(), 0, "the swinging rope was not drawn: the count is blind")
        # The rope stops to the last bit within about 1,600 steps; after that nothing is drawn.
        run(2400, 300, 100)
        still = draws()
        run(600, 300, 100)  # ten seconds of animation frames
        print("\n%d draw calls in 600 frames at rest" % (draws() - still), file=sys.stderr)
        self.assertEqual(draws(), still, "a still rope is drawn again")
        check("still")  # the canvas keeps its picture, and the steps went on (ropetrace agrees)

        page.mouse("move", 301, 100)
        run(1, 301, 100)
        self.assertGreater(draws(), still, "the pointer moved and nothing was drawn")
        check("moved")
        self.assertEqual(page.errors(), [])


if __name__ == "__main__":
    page_test.main()
