# Makes the small arrays in this folder with numpy, the way its users write
# them. Run once by hand (python3 make_arrays.py in this folder); the tests
# read the files it made, not this script.
#   values8.npy, values8_f8.npy: np.save of eight values as float32 and as
#       numpy's default float64 (a header, then the values)
#   values8.raw: the same values as a raw array (float32, no header)
#   values8_f8.raw: numpy's default float64 written with tofile
#   grid64.npy: np.save of the 64 values of the regular grid of bandwidth 4
import numpy as np

values = np.arange(8) * 0.5 - 1.0
np.save('values8.npy', values.astype('<f4'))
np.save('values8_f8.npy', values)
values.astype('<f4').tofile('values8.raw')
values.tofile('values8_f8.raw')
np.save('grid64.npy', np.cos(0.2 * np.arange(64)).astype('<f4'))
