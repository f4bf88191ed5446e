// The optics a reduction needs: the conic's sag and normals, and the exact relation between
// where a zone's normals meet the axis and where a fixed-source tester's knife nulls it.
//
// Distances along the axis count from the mirror's vertex, positive towards the tester; h is
// the radius on the mirror. All lengths are millimetres.
#pragma once

// Sag of a conic of vertex radius roc and conic constant k: h^2 / (R + sqrt(R^2 - (1 + K) h^2)).
double ConicSag(double h, double roc, double k);
// dz/dh of the same conic.
double ConicSlope(double h, double roc, double k);
// Where the conic's normal at h meets the axis: R - K z(h) exactly.
double ConicNormalIntercept(double h, double roc, double k);

// A fixed-source tester with its source on the axis at `source` from the vertex. A zone at
// radius h whose surface point lies at sag z and whose normal meets the axis at source + n
// sends the source's light across the axis at source + KnifeFromNormal(h, z, source, n): the
// normal bisects the angle between the rays to the source and to the knife.
double KnifeFromNormal(double h, double z, double source, double n);
// The inverse: the normal's offset from the source for a knife null at source + d. By the
// angle-bisector theorem the normal divides source-to-knife as the distances from the surface
// point to the source and to the knife.
double NormalFromKnife(double h, double z, double source, double d);
