"""Waiting on conditions, and the quantiles of measured times."""

import statistics
import time


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Polls `predicate` until it returns a true value, which is returned; raises TimeoutError
    after `timeout` seconds of the monotonic clock."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


def percentile(values, p):
    """The p-th percentile (p from 1 to 99) of `values`, interpolated between the two nearest
    (statistics.quantiles, inclusive method); None when there are none."""
    values = list(values)
    if len(values) < 2:
        return values[0] if values else None
    return statistics.quantiles(values, n=100, method="inclusive")[p - 1]
