#include "watermark/kernels.h"
