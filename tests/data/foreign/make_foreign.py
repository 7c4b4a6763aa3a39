# Makes the small files in this folder with the tools their users write them
# with. Run once by hand (python3 make_foreign.py in this folder); the tests
# read the files it made, not this script.
#   image.nii: a NIfTI-1 image of 2 x 3 x 4 float32 voxels (nibabel), one file
#   image.hdr, image.img: the same as an Analyze 7.5 pair (nibabel)
#   numbers.txt: np.savetxt of eight values (text, one number a line)
#   one.ply: a single triangle (meshio, ASCII)
#   three.ply: three triangles (meshio, ASCII): two share an edge (area 1),
#       the third (area 3) meets them at one corner only
#   square.msh, square.mesh, square.xdmf: two triangles as Gmsh, Medit and
#       XDMF (its data inline) write them (meshio)
#   square.ply.gz, image.nii.xz: compressed copies (gzip, xz)
#   image.img.Z: the compress format's header and a few bytes after it (only
#       a file's start is looked at)
import gzip
import lzma
import os

import meshio
import nibabel as nib
import numpy as np

data = (np.arange(24, dtype='<f4') * 0.25).reshape(2, 3, 4)
nib.save(nib.Nifti1Image(data, np.eye(4)), 'image.nii')
nib.save(nib.AnalyzeImage(data, np.eye(4)), 'image.img')
np.savetxt('numbers.txt', np.arange(8) * 0.5 - 1.0)

meshio.write_points_cells('one.ply', np.array([[0., 0., 0.], [1., 0., 0.], [0., 1., 0.]]),
                          [('triangle', np.array([[0, 1, 2]]))], binary=False)
points = np.array([[0., 0., 0.], [1., 0., 0.], [1., 1., 0.], [0., 1., 0.],
                   [3., 1., 0.], [1., 4., 0.]])
meshio.write_points_cells('three.ply', points,
                          [('triangle', np.array([[0, 1, 2], [0, 2, 3], [2, 4, 5]]))],
                          binary=False)

square = meshio.Mesh(points[:4], [('triangle', np.array([[0, 1, 2], [0, 2, 3]]))])
square.write('square.msh', file_format='gmsh22', binary=False)
square.write('square.mesh')
square.write('square.xdmf', data_format='XML')
square.write('square.ply', binary=False)
with open('square.ply', 'rb') as f, gzip.open('square.ply.gz', 'wb') as g:
    g.write(f.read())
os.remove('square.ply')
with open('image.nii', 'rb') as f, lzma.open('image.nii.xz', 'wb') as g:
    g.write(f.read())
with open('image.img.Z', 'wb') as g:
    # The compress header: magic, then block mode with 16-bit codes.
    g.write(b'\x1f\x9d\x90' + bytes(range(32)))
