"""The volume benchmark's work done by nibabel and scipy on the input that
bench_volume_images wrote, timed the same way (medians of the rounds, CPU time
of this process and wall time), and the largest difference from our outputs
relative to the largest peer value.

Usage: volume_peer.py <folder> [rounds]; prints
"<case> <CPU seconds> <wall seconds> <relative difference>".
"""
import os
import statistics
import sys
import time

import numpy as np
import nibabel as nib
from scipy import ndimage

folder = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
n = 256


def timed(work):
    cpu, wall, result = [], [], None
    for _ in range(rounds):
        c0, w0 = time.process_time(), time.perf_counter()
        result = work()
        cpu.append(time.process_time() - c0)
        wall.append(time.perf_counter() - w0)
    return statistics.median(cpu), statistics.median(wall), result


def relative(ours, peer, mask=None):
    if mask is not None:
        ours, peer = ours[mask], peer[mask]
    return float(np.max(np.abs(ours.astype(np.float64) - peer)) / np.max(np.abs(peer)))


def raw(name):
    return np.fromfile('%s/%s' % (folder, name), dtype=np.float32).reshape(n, n, n)


def read_write(sync=False, mapped=False):
    # Read into memory, as ours is; by default nibabel maps the file and
    # reads its pages when they are touched (here by the conversion).
    img = nib.load(folder + '/input.hdr', mmap=mapped)
    data = np.asarray(img.dataobj, dtype=np.float32)
    if data.ndim == 4:  # dim[0] = 4 with one volume
        data = data[..., 0]
    # The signed 16-bit image the commands write: value x 256 / (smallest voxel
    # size), truncated toward zero, held within the 16-bit range.
    scale = np.float32(256.0) / np.float32(min(img.header.get_zooms()[:3]))
    stored = np.clip(np.trunc(data * scale), -32768, 32767).astype(np.int16)
    hdr = nib.AnalyzeHeader()
    hdr.set_data_dtype(np.int16)
    out = nib.AnalyzeImage(stored, img.affine, header=hdr)
    nib.save(out, folder + '/peer_ssi.img')
    if sync:  # the same durability as ours: the files on disk before we return
        for name in ('/peer_ssi.img', '/peer_ssi.hdr'):
            fd = os.open(folder + name, os.O_RDONLY)
            os.fsync(fd)
            os.close(fd)
    return data


for name, sync, mapped in (('read_write_mmap', False, True), ('read_write', False, False),
                          ('read_write_fsync', True, False)):
    cpu, wall, data = timed(lambda: read_write(sync, mapped))
    ours = np.asanyarray(nib.load(folder + '/ours_ssi.hdr').dataobj).reshape(n, n, n)
    peer = np.asanyarray(nib.load(folder + '/peer_ssi.hdr').dataobj).reshape(n, n, n)
    print('%s %.4f %.4f %.3g' % (name, cpu, wall, relative(ours, peer.astype(np.float64))))

# Circular convolution, as ours; the default truncation (4 sigma) and one
# wide enough to hold the whole kernel.
for truncate in (4.0, 8.0):
    cpu, wall, smooth = timed(
        lambda: ndimage.gaussian_filter(data, 2.0, mode='wrap', truncate=truncate))
    print('gaussian_t%g %.4f %.4f %.3g' % (truncate, cpu, wall,
                                           relative(raw('ours_gauss.raw'), smooth)))

a, b = 0.3, 0.2
Rz = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
Rx = np.array([[1, 0, 0], [0, np.cos(b), -np.sin(b)], [0, np.sin(b), np.cos(b)]])
R = Rx @ Rz
c = (n - 1) / 2.0


def resample():
    idx = np.indices((n, n, n), dtype=np.float64).reshape(3, -1) - c
    coords = (R @ idx + c).reshape(3, n, n, n)
    return ndimage.map_coordinates(data, coords, order=1, mode='constant', cval=0.0), coords


cpu, wall, (moved, coords) = timed(resample)
# scipy blends toward cval within one voxel outside the box; we call those
# points outside (0). Compare where the point is inside by both rules.
inside = np.all((coords >= 0) & (coords <= n - 1), axis=0)
print('resample %.4f %.4f %.3g' % (cpu, wall, relative(raw('ours_resample.raw'), moved, inside)))
