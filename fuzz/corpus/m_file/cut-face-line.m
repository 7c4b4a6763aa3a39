Vertex 1 0 0 0
Vertex 2 1 0 0
Vertex 3 1 1 0
Vertex 4 0 1 0
Vertex 5 0 0 1
Face 1 1 4 3
Face 2 1 3 2
Face 3 5