#!/usr/bin/python3
# Makes the three event sounds in resources/files: short tones of our own.
# usage: scripts/make_sounds.py resources/files
import math, wave, struct, sys
RATE = 11025
def tone(freqs, dur, vol=0.5):
    n = int(RATE * dur); out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, i / (RATE*0.01), (n - i) / (RATE*0.03))
        v = sum(math.sin(2*math.pi*f*t) for f in freqs) / len(freqs)
        out.append(int(128 + 127 * vol * env * v))
    return out
def write(name, samples):
    with wave.open(name, 'wb') as w:
        w.setnchannels(1); w.setsampwidth(1); w.setframerate(RATE)
        w.writeframes(bytes(samples))
d = sys.argv[1]
write(d + '/link-up.wav', tone([660], 0.09) + tone([0.001], 0.03, 0) + tone([990], 0.14))
write(d + '/complete.wav', tone([523, 784], 0.12) + tone([659, 1046], 0.22))
write(d + '/1stop.wav', tone([440], 0.12) + tone([294], 0.25))
