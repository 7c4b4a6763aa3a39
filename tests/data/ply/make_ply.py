# Makes the small files in this folder with the tools their users write them
# with. Run once by hand (python3 make_ply.py in this folder); the tests read
# the files it made, not this script.
#   tetra_xyz.ply: a tetrahedron (0,0,0) (3,0,0) (0,4,0) (0,0,5), ASCII PLY
#       with x, y, z alone (numpy text)
#   tetra_quality.ply: the same with `property float quality` before x y z
#   tetra_normals.ply: the same with nx ny nz before x y z, and a colour
#       after them
#   ellipsoid_zyx.ply, ellipsoid_xyz.ply: a triangulated ellipsoid of
#       semi-axes 3, 2, 1.5 (50 vertices), once with normals first and its
#       position as doubles in the order z y x, once plainly
#   tetra_w.off: the tetrahedron as 4OFF, each vertex (2x, 2y, 2z, 2)
#   one_meshio.ply: a triangle as meshio writes it by default (binary)
#   tetra_vtk.ply: the tetrahedron as VTK's vtkPLYWriter writes it by
#       default (binary)
#   tetra_open3d.ply: the tetrahedron as open3d writes it by default
#       (binary)
#   ellipsoid_open3d.ply: the ellipsoid as open3d writes it as ASCII with
#       its vertex normals and colours
import meshio
import numpy as np
import open3d as o3d
import vtk

tetra = np.array([[0., 0., 0.], [3., 0., 0.], [0., 4., 0.], [0., 0., 5.]])
faces = np.array([[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]])


def header(n, props, nf):
    lines = ['ply', 'format ascii 1.0', 'element vertex %d' % n]
    lines += ['property %s %s' % p for p in props]
    lines += ['element face %d' % nf, 'property list uchar int vertex_indices', 'end_header']
    return '\n'.join(lines) + '\n'


def write(path, props, rows, tris):
    with open(path, 'w') as f:
        f.write(header(len(rows), props, len(tris)))
        for r in rows:
            f.write(' '.join('%.9g' % v for v in r) + '\n')
        for t in tris:
            f.write('3 %d %d %d\n' % tuple(t))


def normals(points):
    n = points / np.linalg.norm(points, axis=1)[:, None]
    return np.nan_to_num(n)


write('tetra_xyz.ply', [('float', 'x'), ('float', 'y'), ('float', 'z')], tetra, faces)
quality = np.arange(4, dtype=float) + 0.5
write('tetra_quality.ply', [('float', 'quality'), ('float', 'x'), ('float', 'y'), ('float', 'z')],
      np.column_stack([quality, tetra]), faces)
write('tetra_normals.ply',
      [('float', 'nx'), ('float', 'ny'), ('float', 'nz'), ('float', 'x'), ('float', 'y'),
       ('float', 'z'), ('uchar', 'red'), ('uchar', 'green'), ('uchar', 'blue')],
      np.column_stack([normals(tetra - tetra.mean(axis=0)), tetra,
                       np.tile([200, 100, 50], (4, 1))]), faces)

# A UV ellipsoid: 6 rings of 8 vertices between the poles' fans.
rings, around = 6, 8
points, tris = [[0., 0., 1.5]], []
for i in range(rings):
    theta = np.pi * (i + 1) / (rings + 1)
    for j in range(around):
        phi = 2 * np.pi * j / around
        points.append([3 * np.sin(theta) * np.cos(phi), 2 * np.sin(theta) * np.sin(phi),
                       1.5 * np.cos(theta)])
points.append([0., 0., -1.5])
points = np.array(points)
last = len(points) - 1
for j in range(around):
    tris.append([0, 1 + j, 1 + (j + 1) % around])
for i in range(rings - 1):
    for j in range(around):
        a, b = 1 + i * around + j, 1 + i * around + (j + 1) % around
        tris += [[a, a + around, b], [b, a + around, b + around]]
for j in range(around):
    a, b = 1 + (rings - 1) * around + j, 1 + (rings - 1) * around + (j + 1) % around
    tris.append([a, last, b])
write('ellipsoid_xyz.ply', [('double', 'x'), ('double', 'y'), ('double', 'z')], points, tris)
write('ellipsoid_zyx.ply',
      [('float', 'nx'), ('float', 'ny'), ('float', 'nz'), ('double', 'z'), ('double', 'y'),
       ('double', 'x')],
      np.column_stack([normals(points), points[:, ::-1]]), tris)

with open('tetra_w.off', 'w') as f:
    f.write('4OFF\n4 4 0\n')
    for p in tetra:
        f.write('%g %g %g 2\n' % tuple(2 * p))
    for t in faces:
        f.write('3 %d %d %d\n' % tuple(t))

meshio.write_points_cells('one_meshio.ply', tetra[:3], [('triangle', np.array([[0, 1, 2]]))])

vtkPoints = vtk.vtkPoints()
for p in tetra:
    vtkPoints.InsertNextPoint(*p)
cells = vtk.vtkCellArray()
for t in faces:
    cells.InsertNextCell(3, [int(i) for i in t])
poly = vtk.vtkPolyData()
poly.SetPoints(vtkPoints)
poly.SetPolys(cells)
writer = vtk.vtkPLYWriter()
writer.SetFileName('tetra_vtk.ply')
writer.SetInputData(poly)
writer.Write()

o3dTetra = o3d.geometry.TriangleMesh(o3d.utility.Vector3dVector(tetra),
                                     o3d.utility.Vector3iVector(faces))
o3d.io.write_triangle_mesh('tetra_open3d.ply', o3dTetra)
o3dEllipsoid = o3d.geometry.TriangleMesh(o3d.utility.Vector3dVector(points),
                                         o3d.utility.Vector3iVector(np.array(tris)))
o3dEllipsoid.compute_vertex_normals()
o3dEllipsoid.vertex_colors = o3d.utility.Vector3dVector(np.tile([0.8, 0.4, 0.2], (len(points), 1)))
o3d.io.write_triangle_mesh('ellipsoid_open3d.ply', o3dEllipsoid, write_ascii=True)
