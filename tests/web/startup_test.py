#!/usr/bin/python3
"""scripts/bench-page's measure of one cold load, on a page whose main thread is held for 300 ms
before its first frame: Chromium's trace must show that task.

    startup_test.py [TestClass ...]
"""
import os
import runpy
import sys
import tempfile
import unittest

from testkit import suite

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SPIN_MS = 300

# A WebGL page that spins in its script, after making its context, then draws in its first
# animation frame.
SPINNING_PAGE = """<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Spins before its first frame</title></head>
<body>
<p>This page holds its main thread before its first frame.</p>
<canvas width="512" height="512"></canvas>
<script>
const gl = document.querySelector("canvas").getContext("webgl");
const program = gl.createProgram();
for (const [type, source] of [
    [gl.VERTEX_SHADER,
     "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); gl_PointSize = 1.0; }"],
    [gl.FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0, 0.75, 0.25, 1.0); }"]]) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  gl.attachShader(program, shader);
}
gl.linkProgram(program);
gl.useProgram(program);
for (const until = performance.now() + %d; performance.now() < until;) {}
requestAnimationFrame(() => {
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.drawArrays(gl.POINTS, 0, 1);
});
</script>
</body>
</html>
""" % SPIN_MS


class StartUpBenchmarkTest(unittest.TestCase):
    def test_a_page_that_spins_before_its_first_frame_shows_that_long_task(self):
        bench = runpy.run_path(os.path.join(ROOT, "scripts", "bench-page"), run_name="loaded")
        with tempfile.TemporaryDirectory() as site:
            with open(os.path.join(site, "index.html"), "w", encoding="utf-8") as f:
                f.write(SPINNING_PAGE)
            with bench["served"](site) as base:
                _, run = bench["load"](base + "index.html")
        print("\nthe spinning page: %s" % run, file=sys.stderr)
        # Lower bounds only: a loaded machine makes every figure longer, never shorter.
        self.assertGreaterEqual(run["longest"], SPIN_MS - 50, "the spin's task went unseen")
        # And it is the task that spins: it made the context, then held on for the spin (1 ms
        # for the page's clock, which is coarser than the trace's).
        self.assertLessEqual(run["longest_at"], run["context"])
        self.assertGreaterEqual(run["longest_at"] + run["longest"], run["context"] + SPIN_MS - 1)


if __name__ == "__main__":
    suite.main(__doc__, lambda args: None, [])
