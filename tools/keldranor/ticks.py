"""Tick locators of the figures (imported only where matplotlib is)."""

from matplotlib.ticker import Locator


class InView(Locator):
    """The ticks of another locator that lie in the axis' view: matplotlib makes a tick
    object for every location a locator gives, drawn or not."""

    def __init__(self, locator):
        self.locator = locator

    def set_axis(self, axis):
        super().set_axis(axis)
        self.locator.set_axis(axis)

    def __call__(self):
        low, high = sorted(self.axis.get_view_interval())
        return [t for t in self.locator() if low <= t <= high]

    def tick_values(self, vmin, vmax):
        return self.locator.tick_values(vmin, vmax)
