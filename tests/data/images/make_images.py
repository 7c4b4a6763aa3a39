# Makes the small images in this folder with nibabel, the way its users
# write them. Run once by hand (python3 make_images.py in this folder); the
# tests read the files it made, not this script. Each image NAME that is
# read comes with NAME.txt: its voxels as nibabel reads them (get_fdata), x
# fastest.
import glob
import os

import numpy as np
import nibabel as nib
from nibabel.volumeutils import array_to_file

shape = (5, 4, 3)
zooms = (1.5, 2.0, 0.5)
i, j, k = np.meshgrid(*(np.arange(s) for s in shape), indexing='ij')
# An affine that places the first voxel away from the origin, so that the
# header's qform and sform fields are not zero.
affine = np.diag(zooms + (1.0,))
affine[:3, 3] = (-30.0, 12.0, 7.5)


def values(dtype):
    base = 7.0 * i - 13.0 * j + 29.0 * k
    if dtype == 'uint16':
        return 40000 + 97 * base        # above 32767: wrong when read as signed
    if dtype == 'int8':
        return base - 30                # negatives and positives
    if dtype in ('int64', 'uint64', 'uint32'):
        return 100 + base
    return base * 0.5 - 3.25


def expect(name):
    data = np.asanyarray(nib.load(name).get_fdata())
    np.savetxt(name.rsplit('.', 1)[0] + '.txt', data.flatten(order='F'), fmt='%.9g')


def save(img, name, read=True):
    img.header.set_zooms(zooms)
    nib.save(img, name)
    if read:
        expect(name)


def save_swapped(img, name, vox_offset=None):
    # nibabel writes its images in the machine's order: for the other order
    # (or another data offset) the image it wrote is written again, its
    # header by nibabel's own routines and its stored values unchanged.
    base = name.rsplit('.', 1)[0]
    save(img, name, read=False)
    written = type(img).load(name)
    stored = np.array(written.dataobj.get_unscaled())  # a copy: the file is rewritten
    hdr = written.header.as_byteswapped('>') if vox_offset is None else written.header.copy()
    if vox_offset is not None:
        hdr['vox_offset'] = vox_offset
    if 'scl_slope' in hdr:
        # Loading moved the scaling from the header to the data object.
        hdr['scl_slope'], hdr['scl_inter'] = written.dataobj.slope, written.dataobj.inter
    del written
    with open(base + '.hdr', 'wb') as f:
        hdr.write_to(f)
    with open(base + '.img', 'wb') as f:
        array_to_file(stored, f, hdr.get_data_dtype(), hdr.get_data_offset(), order='F')
    expect(name)


def nifti_pair(dtype):
    return nib.Nifti1Pair(values(dtype).astype(dtype), affine, dtype=dtype)


# NIfTI pairs: the ordinary way, in either byte order.
save(nifti_pair('int16'), 'ni1_int16_le.img')
save_swapped(nifti_pair('float32'), 'ni1_float32_be.img')
save(nifti_pair('uint16'), 'ni1_uint16_le.img')
save_swapped(nifti_pair('uint16'), 'ni1_uint16_be.img')
save(nifti_pair('int8'), 'ni1_int8_le.img')
# Float values stored as int16 with the slope and intercept nibabel chooses.
scaled = nib.Nifti1Pair(values('float32') * 0.37 + 2.112, affine)
scaled.set_data_dtype(np.int16)
save(scaled, 'ni1_int16_scaled_le.img')
scaled = nib.Nifti1Pair(values('float32') * 0.37 + 2.112, affine)
scaled.set_data_dtype(np.int16)
save_swapped(scaled, 'ni1_int16_scaled_be.img')

# A single-file NIfTI image (header and data in one .nii).
save(nib.Nifti1Image(values('int16').astype(np.int16), affine), 'n1_int16.nii')

# SPM Analyze: float values stored as int16 with the scale factor in funused1.
spm = nib.Spm99AnalyzeImage(values('float32') * 0.37 + 2.112, np.diag(zooms + (1.0,)))
spm.set_data_dtype(np.int16)
save(spm, 'spm_int16_scaled.img')

# Analyze float32 whose data start at byte 32 of the image file.
plain = nib.AnalyzeImage(values('float32').astype(np.float32), np.diag(zooms + (1.0,)))
save_swapped(plain, 'analyze_float32_offset32.img', vox_offset=32)

# Types the reader refuses: the header and an image of the right size.
for dtype in ('int64', 'uint64', 'uint32', 'complex128'):
    save(nifti_pair(dtype), 'ni1_%s.img' % dtype, read=False)
complex64 = nib.AnalyzeImage((values('float32') + 1j).astype(np.complex64), np.diag(zooms + (1.0,)))
save(complex64, 'analyze_complex64.img', read=False)
rgb = np.zeros(shape, dtype=[('R', 'u1'), ('G', 'u1'), ('B', 'u1')])
save(nib.Nifti1Pair(rgb, affine), 'ni1_rgb24.img', read=False)

# NIfTI headers whose glmax and glmin were copied from another image's
# header (nibabel keeps a header it is given): the datatype alone says how
# the values are held, whatever the range says.
copied = nib.Nifti1Image(values('int16').astype(np.int16) * 20, affine)
copied.header['glmax'] = 1000
copied.header['glmin'] = 0
save(copied, 'n1_int16_glmin0.nii')
copied = nib.Nifti1Pair((values('int8') + 160).astype(np.uint8), affine)
copied.header['glmin'] = -1
save(copied, 'ni1_uint8_glmin-1.img')

# Compressed as nibabel writes it when the name ends in .gz.
save(nib.Nifti1Image(values('int16').astype(np.int16), affine), 'n1_int16.nii.gz', read=False)

# SPM2 Analyze: int16 values with an intercept of 100 in funused2 beside a
# slope of 1 in funused1, both put in the header by nibabel's own routines.
spm2 = nib.Spm2AnalyzeImage(values('int16').astype(np.int16), np.diag(zooms + (1.0,)))
save(spm2, 'spm2_int16_inter100.img', read=False)
written = nib.Spm2AnalyzeImage.load('spm2_int16_inter100.img')
stored = np.array(written.dataobj.get_unscaled())
hdr = written.header.copy()
hdr['scl_slope'], hdr['scl_inter'] = 1.0, 100.0
del written
with open('spm2_int16_inter100.hdr', 'wb') as f:
    hdr.write_to(f)
with open('spm2_int16_inter100.img', 'wb') as f:
    array_to_file(stored, f, hdr.get_data_dtype(), hdr.get_data_offset(), order='F')
expect('spm2_int16_inter100.img')

# More than three dimensions: two volumes, and a vector of three values a
# voxel; and a fourth dimension of one volume, which is a 3-D image.
def save_nd(img, name):
    img.header.set_zooms(zooms + (1.0,) * (len(img.shape) - 3))
    nib.save(img, name)


save_nd(nib.Nifti1Pair(np.stack([values('int16'), -values('int16')], axis=3).astype(np.int16),
                       affine), 'ni1_int16_4d.img')
vector = np.stack([values('float32')] * 3, axis=3)[:, :, :, np.newaxis, :]
save_nd(nib.Nifti1Image(vector.astype(np.float32), affine), 'n1_float32_5d.nii')
save_nd(nib.Nifti1Image(values('int16').astype(np.int16)[..., np.newaxis], affine),
        'n1_int16_4d_one.nii')
expect('n1_int16_4d_one.nii')

# A constant displacement field of (3, -2, 1.5) mm as other tools write
# one, three float32 images (glmax = glmin = 0): Analyze pairs and single
# NIfTI files, 6 x 5 x 4 voxels of 2 mm.
field_shape = (6, 5, 4)
for axis, value in zip('xyz', (3.0, -2.0, 1.5)):
    data = np.full(field_shape, value, dtype=np.float32)
    img = nib.AnalyzeImage(data, np.diag((2.0, 2.0, 2.0, 1.0)))
    nib.save(img, 'field_f32_%s.img' % axis)
    nib.save(nib.Nifti1Image(data, np.diag((2.0, 2.0, 2.0, 1.0))), 'field_f32_%s.nii' % axis)

# The SPM images' side files (.mat, their affine) are not read.
for name in glob.glob('*.mat'):
    os.remove(name)

# Analyze pairs whose image file was compressed in place (as `gzip -c
# x.img > x.img`, `bzip2 -c` would leave it) beside the plain header
# nibabel wrote: the data are a compressed stream, the header sound. Noise
# does not compress, so each stream is at least as long as the voxels its
# header asks for.
import bz2
import gzip

noise = np.random.default_rng(5).normal(size=shape).astype(np.float32)
for name, pack in (('gzdata_float32', lambda b: gzip.compress(b, mtime=0)),
                   ('bzdata_float32', bz2.compress)):
    img = nib.AnalyzeImage(noise, np.diag(zooms + (1.0,)))
    save(img, name + '.img', read=False)
    with open(name + '.img', 'rb') as f:
        data = f.read()
    with open(name + '.img', 'wb') as f:
        f.write(pack(data))

# A statistical map as such maps are written: float32 values inside a mask
# (voxels 1..3 x 1..2 x 0..2, where the value is 2i + 3j - k) and NaN
# outside it.
stat = np.full(shape, np.nan, dtype=np.float32)
mask = (i >= 1) & (i <= 3) & (j >= 1) & (j <= 2)
stat[mask] = (2.0 * i + 3.0 * j - k)[mask]
save(nib.Nifti1Image(stat, np.diag(zooms + (1.0,))), 'n1_float32_nan_outside_mask.nii',
     read=False)
