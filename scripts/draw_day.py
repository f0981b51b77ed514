#!/usr/bin/python3
"""Draws a day of the water heater from its result file as a PNG picture.

Usage: /usr/bin/python3 scripts/draw_day.py [RESULT] [PICTURE]
  RESULT   the result of a run of tarvrun (default run/trres.mat, the main job's)
  PICTURE  the PNG to write (default docs/water-heater-day.png, the guide's picture)

Three panels over the run's time in hours: the sensor temperature T_sensor.T with the
controller's band (T_switch.k less and plus half of onOffController.bandwidth, where the
burner switches on and off), the burner's state onOffController.y, and the hot water drawn
off. The draw-offs come from the draw profile the run read, StorageTankDrawProfile.txt
beside the result: the result's rows (a row a minute in the main job) pass over most of
them, which last 40 s. Without that file the panel shows the draw-off mass flow of the
result's rows, tan.m_flow_in[20], and says so.
The result is read as docs/result-file.md reads it: only the named matrices, transposed.
"""
import os
import sys

import matplotlib
matplotlib.use('Agg')
import matplotlib.pyplot as plt
import numpy as np
import scipy.io

SENSOR = 'T_sensor.T'
BURNER = 'onOffController.y'
SET_POINT = 'T_switch.k'
BANDWIDTH = 'onOffController.bandwidth'
DRAW_OFF = 'tan.m_flow_in[20]'
ZERO_CELSIUS = 273.15


def read_result(path):
    """The result's time (s) and a function giving a signal's values on its rows."""
    m = scipy.io.loadmat(path, chars_as_strings=False,
                         variable_names=['name', 'dataInfo', 'data_1', 'data_2'])
    names = [''.join(r).rstrip() for r in m['name'].T]
    info = m['dataInfo'].T
    d1 = m['data_1'].T.astype(float)
    d2 = m['data_2'].T.astype(float)
    t = d2[:, 0]

    def signal(name):
        if name not in names:
            sys.exit('%s: no signal "%s": is it a result of the water heater (tarvrun)?'
                     % (path, name))
        j, k = info[names.index(name)][:2]
        v = np.sign(k) * (d1 if j == 1 else d2)[:, abs(k) - 1]
        return np.full(len(t), v[0]) if j == 1 else v

    return t, signal


def read_draw_offs(result, t):
    """The draw-offs of the run's profile between the result's first and last time: the
    profile's points (time in s, mass flow in kg/s, linear between them) and the count of
    draw-offs, or None where the profile is not beside the result."""
    path = os.path.join(os.path.dirname(result), 'StorageTankDrawProfile.txt')
    if not os.path.exists(path):
        return None
    points = np.loadtxt(path, skiprows=2, ndmin=2)
    inside = (points[:, 0] >= t[0]) & (points[:, 0] <= t[-1])
    times = np.concatenate(([t[0]], points[inside, 0], [t[-1]]))
    flows = np.interp(times, points[:, 0], points[:, 1], right=0.0)
    starts = np.count_nonzero((flows[1:] > 0) & (flows[:-1] == 0))
    return times, flows, starts


def draw(result, picture):
    t, signal = read_result(result)
    hours = t / 3600.0
    sensor = signal(SENSOR)
    burner = signal(BURNER)
    profile = read_draw_offs(result, t)
    if profile is not None:
        drawn_hours, drawn = profile[0] / 3600.0, profile[1]
        drawn_text = ('hot water drawn off: %d draw-offs of the draw profile'
                      % profile[2])
    else:
        drawn_hours, drawn = hours, signal(DRAW_OFF)
        drawn_text = 'hot water drawn off, %s on the result\'s rows' % DRAW_OFF
    low = signal(SET_POINT)[0] - signal(BANDWIDTH)[0] / 2
    high = signal(SET_POINT)[0] + signal(BANDWIDTH)[0] / 2

    fig, (temperature, state, flow) = plt.subplots(
        3, 1, sharex=True, figsize=(9, 6.4), dpi=90,
        gridspec_kw={'height_ratios': [3, 1, 1.4]})
    fig.suptitle('The main job\'s day: the tank\'s sensor, the burner and the draw-offs'
                 if result.endswith('run/trres.mat') else 'A day of the water heater: ' + result)

    temperature.axhspan(low, high, color='tab:orange', alpha=0.12, lw=0)
    temperature.axhline(low, color='tab:blue', ls='--', lw=1,
                        label='burner on below %.2f K (%.0f °C)' % (low, low - ZERO_CELSIUS))
    temperature.axhline(high, color='tab:red', ls='--', lw=1,
                        label='burner off above %.2f K (%.0f °C)' % (high, high - ZERO_CELSIUS))
    temperature.plot(hours, sensor, color='black', lw=1.3, label='sensor %s' % SENSOR)
    temperature.set_ylabel('temperature (K)')
    celsius = temperature.secondary_yaxis(
        'right', functions=(lambda k: k - ZERO_CELSIUS, lambda c: c + ZERO_CELSIUS))
    celsius.set_ylabel('(°C)')
    temperature.legend(loc='best', fontsize=9, framealpha=0.9)
    temperature.set_title('the sensor and the controller\'s band', loc='left', fontsize=9)
    temperature.grid(alpha=0.3)

    state.fill_between(hours, burner, color='tab:red', alpha=0.6, lw=0)
    state.plot(hours, burner, color='tab:red', lw=1)
    state.set_ylim(-0.15, 1.15)
    state.set_yticks([0, 1], ['off', 'on'])
    state.set_ylabel('burner')
    state.set_title('the burner, %s (the pilot burns all the time)' % BURNER,
                    loc='left', fontsize=9)
    state.grid(alpha=0.3)

    flow.fill_between(drawn_hours, drawn, color='tab:blue', alpha=0.5, lw=0)
    flow.plot(drawn_hours, drawn, color='tab:blue', lw=1)
    flow.set_ylabel('draw-off (kg/s)')
    flow.set_title(drawn_text, loc='left', fontsize=9)
    flow.set_ylim(0, max(drawn.max(), 1e-3) * 1.25)
    flow.grid(alpha=0.3)
    flow.set_xlabel('time (h)')
    flow.set_xlim(hours[0], hours[-1])
    if hours[-1] - hours[0] > 12:
        flow.set_xticks(np.arange(np.ceil(hours[0] / 2) * 2, hours[-1] + 1e-9, 2))

    fig.tight_layout()
    fig.savefig(picture, metadata={'Software': None})
    plt.close(fig)
    return drawn_text


def main(argv):
    if len(argv) > 3 or (len(argv) > 1 and argv[1] in ('-h', '--help')):
        print(__doc__.strip().split('\n\n')[1])
        return 0 if len(argv) > 1 and argv[1] in ('-h', '--help') else 2
    result = argv[1] if len(argv) > 1 else 'run/trres.mat'
    picture = argv[2] if len(argv) > 2 else 'docs/water-heater-day.png'
    drawn_text = draw(result, picture)
    print('Picture: %s (%s)' % (picture, drawn_text))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
