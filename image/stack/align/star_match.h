// Triangle star matching: finds the transformation that maps the master's stars
// (list A) onto the stars of an image (list B) by comparing the shapes of
// triangles of bright stars, refines it by least squares with rejection of
// outlying pairs, pairs all stars by position and fits again. When the whole
// fields do not match, windows of the image field are searched one by one.
// Failures never throw: they return the matcher's last message.
#pragma once

#include <cstdint>
#include <vector>

#include "image/stack/align/match_star.h"
#include "image/geometry/trans.h"

class Arry;
class ImageFileIter;
class StarList;
struct AlignSettings;

// One triangle of bright stars.
struct MatchTriangle {
    int32_t id = 0;
    int32_t index = -1;
    double a = 0.0;      // longest side
    double ba = 1.0;     // b / a
    double ca = 1.0;     // c / a
    int32_t vertexA = 0; // ranks of the stars opposite the sides a, b, c
    int32_t vertexB = 0;
    int32_t vertexC = 0;
    int32_t matchId = -1;
};

// The working record of one matching run.
struct MatchSetup {
    TRANS trans;
    int32_t maxIter = 3;     // re-fits of iter_trans
    int32_t minMatches = 6;  // minimum identified stars
    int32_t minPairs = 3;    // d: 3, 6 or 8 by the order
    int32_t required = 6;    // max(d, d·m/3)
    int32_t fitFlags = 0;    // for calc_trans
    double radius = 0.003;   // in the space of the side ratios
    double tolerance = 3.0;  // position tolerance in pixels
    double haltSigma = 0.01; // squared pixels
    double minScale = -1.0;  // -1: no limit
    double maxScale = -1.0;
    std::vector<MatchStar> listA;
    std::vector<MatchStar> listB;
    std::vector<MatchStar> referenceA; // list A untransformed

    // The constants of the settings for the order (1 or 3).
    void Configure(const AlignSettings& settings, int32_t order);
    // Sets the order with its d and required matches.
    void SetOrder(int32_t order);
    // Builds list A from the master's stars (inside its section) and list B from
    // the image's; with a pre-transformation and no image section the image stars
    // are mapped by it and kept only near the master's field.
    void Init(const StarList& master, const StarList& image, const TRANS* pre);
    // List B alone, from the image's stars inside its section.
    void BuildListB(const StarList& image);
};

// Pairs needed for an order: 3, 6, 8; 0 for another order.
int32_t MinPairsForOrder(int32_t order);

int atFindTrans(int32_t numA, const MatchStar* listA, int32_t numB, const MatchStar* listB,
                double radius, int32_t nStars, double minScale, double maxScale, int32_t maxIter,
                double haltSigma, TRANS* trans, int32_t required, int32_t flags);
int atRecalcTrans(int32_t numA, const MatchStar* listA, int32_t numB, const MatchStar* listB,
                  int32_t maxIter, double haltSigma, TRANS* trans, int32_t required, int32_t flags);
int iter_trans(int32_t nPairs, const MatchStar* starsA, int32_t numA, const MatchStar* starsB,
               int32_t numB, const int32_t* votes, const int32_t* ranksA, const int32_t* ranksB,
               bool recalc, int32_t maxIter, double haltSigma, TRANS* trans, int32_t required,
               int32_t flags);
// The x and y RMS of the pairs (A already transformed), leaving out pairs beyond
// three times the RMS of all.
void atCalcRMS(int32_t n, const MatchStar* a, const MatchStar* b, double& rmsX, double& rmsY);

// Copies a list into an array; 1 with a message for a missing star.
int set_star(const MatchStar* list, int32_t n, std::vector<MatchStar>& array);
// The n × n distance matrix; 1 with a message for no stars.
int calc_distances(const MatchStar* stars, int32_t n, std::vector<double>& dist);
// Sorts a triangle list by ba and keeps those with ba at most 0.9.
void PruneTriangles(std::vector<MatchTriangle>& triangles);
// The triangles of the n first (brightest, ranked) stars; 1 with a message on a
// NaN distance.
int StarsToTriangles(const MatchStar* stars, int32_t n, std::vector<MatchTriangle>& triangles);
// The n × n vote matrix (row: rank in A, column: rank in B).
void VoteTriangles(const std::vector<MatchTriangle>& a, const std::vector<MatchTriangle>& b,
                   int32_t n, double radius, double minScale, double maxScale,
                   std::vector<int32_t>& votes);
// The candidate pairs (rank A, rank B) with at least 2 votes, best first.
void TopVotes(const std::vector<int32_t>& votes, int32_t n, std::vector<int32_t>& ranksA,
              std::vector<int32_t>& ranksB, std::vector<int32_t>& pairVotes);

// Matches the master's stars to the image's; on success the TRANS is stored into
// the settings' match result and null is returned, else the last message.
const char* reset_A_coords(const StarList& master, StarList& image, AlignSettings& settings,
                           const TRANS* pre);

// The window search's pieces.
int32_t TryFindTrans(MatchSetup& main, TRANS& window);
bool TryWindow(MatchSetup& main, TRANS& window, uint16_t scaleMode);
bool NextWindow(int32_t extentA, int32_t extentB, int32_t& start, int32_t& size);

// Detects the image's stars and matches them to the master's: null on success,
// else the message. The image is given as an array in the pixel layout of the
// format word (the image document hands over its current image).
const char* FindAndMatchStars(StarList& imageStars, const Arry& image, uint32_t formatWord,
                              AlignSettings& settings, StarList& master);
// The same with the image of a reader: a grey frame the reader keeps as its
// samples (ImageFileIter::keepSamples) is searched from them directly, any other
// through the reader's pixel array. Also "Enthält kein Bild!" for a reader
// without an image.
const char* FindAndMatchStars(StarList& imageStars, ImageFileIter& reader, uint32_t formatWord,
                              AlignSettings& settings, StarList& master);
