Vertex 1 0 0 0
Vertex 2 0 0 0
Vertex 3 0 0 0
Vertex 4 0 0 0
Vertex 5 0 0 0
