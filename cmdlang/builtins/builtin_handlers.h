// The handlers that the symbol table's rows name: operators, the values of
// constants and variables, keywords, the interpreter's statements, and the one
// handler that answers for built-ins whose family is not built yet.
#pragma once

#include "cmdlang/cmd_symbols.h"

#define CMD_HANDLER(name) void name(CmdValue& result, int32_t symbol, CmdValue* args, int32_t count)

// Internal entries and values of symbols.
CMD_HANDLER(BuiltinNoOp);
CMD_HANDLER(BuiltinPending);        // MathError naming the built-in: not yet available
CMD_HANDLER(BuiltinPendingRequest); // the same after the host check of a request built-in
CMD_HANDLER(BuiltinConstant);       // copy of the entry's value
CMD_HANDLER(BuiltinVariable);       // the entry's value, a number as reference to it
CMD_HANDLER(BuiltinComponentRef);   // X3 → array reference to X of data set 3

// Operators.
CMD_HANDLER(OpAdd);
CMD_HANDLER(OpSub);
CMD_HANDLER(OpMul);
CMD_HANDLER(OpDiv);
CMD_HANDLER(OpComma);
CMD_HANDLER(OpEq);
CMD_HANDLER(OpNe);
CMD_HANDLER(OpLt);
CMD_HANDLER(OpGt);
CMD_HANDLER(OpLe);
CMD_HANDLER(OpGe);
CMD_HANDLER(OpOr);
CMD_HANDLER(OpBitOr);
CMD_HANDLER(OpBitXor);
CMD_HANDLER(OpAnd);
CMD_HANDLER(OpBitAnd);
CMD_HANDLER(OpRem);
CMD_HANDLER(OpPow);
CMD_HANDLER(OpBitNot);
CMD_HANDLER(OpNot);
CMD_HANDLER(OpNegate);
CMD_HANDLER(OpAssign);
CMD_HANDLER(OpAddAssign);
CMD_HANDLER(OpSubAssign);
CMD_HANDLER(OpMulAssign);
CMD_HANDLER(OpDivAssign);
CMD_HANDLER(OpIndex); // value[i0, i1, ...]

// Keywords.
CMD_HANDLER(BuiltinEXIT);
CMD_HANDLER(BuiltinQUIT);
CMD_HANDLER(BuiltinCLRVARS);
CMD_HANDLER(BuiltinCLRHNDLS);
CMD_HANDLER(BuiltinBREAK);
CMD_HANDLER(BuiltinCONTINUE);
CMD_HANDLER(BuiltinELSE);
CMD_HANDLER(BuiltinDO);

// Interpreter statements and functions.
CMD_HANDLER(BuiltinIF);
CMD_HANDLER(BuiltinELSIF);
CMD_HANDLER(BuiltinWHILE);
CMD_HANDLER(BuiltinFOREACH);
CMD_HANDLER(BuiltinFORRGB16);
CMD_HANDLER(BuiltinFORRGBA16);
CMD_HANDLER(BuiltinFORRGB);
CMD_HANDLER(BuiltinFORRGBA);
CMD_HANDLER(BuiltinGETVERSION);
CMD_HANDLER(BuiltinASSIGN);
CMD_HANDLER(BuiltinEXEC);
CMD_HANDLER(BuiltinTOOLBUTTON);
CMD_HANDLER(BuiltinGETTYPE);
CMD_HANDLER(BuiltinGETERROR);
CMD_HANDLER(BuiltinHANDLE);
CMD_HANDLER(BuiltinSET);
CMD_HANDLER(BuiltinEVAL);
CMD_HANDLER(BuiltinSETEVENTLINK);
CMD_HANDLER(BuiltinGETEVENTINFO);
CMD_HANDLER(BuiltinISVALID);

// Built ahead of their families because the core's tests and benchmark need them.
CMD_HANDLER(OpPrint);      // "?" value
CMD_HANDLER(BuiltinPRINT); // PRINT(value, separators or mode)
CMD_HANDLER(BuiltinDS);

// Text, formatting and conversion functions (print_core.cpp, text_functions.cpp).
CMD_HANDLER(BuiltinPREC);
CMD_HANDLER(BuiltinFORMAT);
CMD_HANDLER(BuiltinSCAN);
CMD_HANDLER(BuiltinVALUE);
CMD_HANDLER(BuiltinLEFT);
CMD_HANDLER(BuiltinRIGHT);
CMD_HANDLER(BuiltinMID);
CMD_HANDLER(BuiltinSECTION);
CMD_HANDLER(BuiltinLEN);
CMD_HANDLER(BuiltinTRIM);
CMD_HANDLER(BuiltinLTRIM);
CMD_HANDLER(BuiltinRTRIM);
CMD_HANDLER(BuiltinINSTR);
CMD_HANDLER(BuiltinSUBST);
CMD_HANDLER(BuiltinCHR);
CMD_HANDLER(BuiltinCNVESC);
CMD_HANDLER(BuiltinCODE);

// Mathematical functions and reductions (math_functions.cpp).
CMD_HANDLER(BuiltinEXP);
CMD_HANDLER(BuiltinLN);
CMD_HANDLER(BuiltinLOG);
CMD_HANDLER(BuiltinLOGN);
CMD_HANDLER(BuiltinMOD);
CMD_HANDLER(BuiltinSQR);
CMD_HANDLER(BuiltinSQRT);
CMD_HANDLER(BuiltinSIN);
CMD_HANDLER(BuiltinCOS);
CMD_HANDLER(BuiltinTAN);
CMD_HANDLER(BuiltinSINH);
CMD_HANDLER(BuiltinCOSH);
CMD_HANDLER(BuiltinTANH);
CMD_HANDLER(BuiltinASIN);
CMD_HANDLER(BuiltinACOS);
CMD_HANDLER(BuiltinATAN);
CMD_HANDLER(BuiltinATAN2);
CMD_HANDLER(BuiltinERF);
CMD_HANDLER(BuiltinERFC);
CMD_HANDLER(BuiltinABS);
CMD_HANDLER(BuiltinMAG);
CMD_HANDLER(BuiltinARG);
CMD_HANDLER(BuiltinSIGNUM);
CMD_HANDLER(BuiltinFIX);
CMD_HANDLER(BuiltinCEIL);
CMD_HANDLER(BuiltinFLOOR);
CMD_HANDLER(BuiltinBIT);
CMD_HANDLER(BuiltinMIN);
CMD_HANDLER(BuiltinMAX);
CMD_HANDLER(BuiltinARRMIN);
CMD_HANDLER(BuiltinARRMAX);
CMD_HANDLER(BuiltinARRSUM);
CMD_HANDLER(BuiltinARRMEAN);
CMD_HANDLER(BuiltinARRPROD);
CMD_HANDLER(BuiltinCSUM);
CMD_HANDLER(BuiltinCPROD);
CMD_HANDLER(BuiltinCMIN);
CMD_HANDLER(BuiltinCMAX);
CMD_HANDLER(BuiltinCOMPARE);

// Colour functions (colour_functions.cpp).
CMD_HANDLER(BuiltinRGB);
CMD_HANDLER(BuiltinRED);
CMD_HANDLER(BuiltinGREEN);
CMD_HANDLER(BuiltinBLUE);
CMD_HANDLER(BuiltinALPHA);
CMD_HANDLER(BuiltinGREY);
CMD_HANDLER(BuiltinCOLOR);
CMD_HANDLER(BuiltinXRGB);
CMD_HANDLER(BuiltinRGB16);
CMD_HANDLER(BuiltinRED16);
CMD_HANDLER(BuiltinGREEN16);
CMD_HANDLER(BuiltinBLUE16);
CMD_HANDLER(BuiltinALPHA16);
CMD_HANDLER(BuiltinGREY16);
CMD_HANDLER(BuiltinCOLOR16);
CMD_HANDLER(BuiltinXRGB16);

// Array-shaping functions (shaping_functions.cpp).
CMD_HANDLER(BuiltinEXCHANGE);
CMD_HANDLER(BuiltinTRANS);
CMD_HANDLER(BuiltinFILL);
CMD_HANDLER(BuiltinROTATE);
CMD_HANDLER(BuiltinVECTOR);
CMD_HANDLER(BuiltinMATRIX);
CMD_HANDLER(BuiltinCATENATE);
CMD_HANDLER(BuiltinLAMINATE);
CMD_HANDLER(BuiltinREDIM);
CMD_HANDLER(BuiltinREFTO);
CMD_HANDLER(BuiltinDIMS);
CMD_HANDLER(BuiltinSHAPE);
CMD_HANDLER(BuiltinINDEX);
CMD_HANDLER(BuiltinTRUEIDX);
CMD_HANDLER(BuiltinVALIDIDX);
CMD_HANDLER(BuiltinINDICES);
CMD_HANDLER(BuiltinHAS);
CMD_HANDLER(BuiltinREPLACE);
CMD_HANDLER(BuiltinSLICE);
CMD_HANDLER(BuiltinUNSLICE);
CMD_HANDLER(BuiltinSUB);
CMD_HANDLER(BuiltinISSUB);
CMD_HANDLER(BuiltinUNSUB);
CMD_HANDLER(BuiltinDIM);
CMD_HANDLER(BuiltinREFER);
CMD_HANDLER(BuiltinCUT);

// Fourier transforms (fourier_functions.cpp).
CMD_HANDLER(BuiltinFFT);
CMD_HANDLER(BuiltinIFFT);
CMD_HANDLER(BuiltinRFFT);
CMD_HANDLER(BuiltinIRFFT);

// Sorting, reversing, smoothing and kernel filters (sort_filter_functions.cpp).
CMD_HANDLER(BuiltinSORT);
CMD_HANDLER(BuiltinSORTREV);
CMD_HANDLER(BuiltinSORTED);
CMD_HANDLER(BuiltinSORTIDX);
CMD_HANDLER(BuiltinSORTBYINDEX);
CMD_HANDLER(BuiltinREV);
CMD_HANDLER(BuiltinMEAN);
CMD_HANDLER(BuiltinMEDIAN);
CMD_HANDLER(BuiltinFILTER);
CMD_HANDLER(BuiltinFILTERWEIGHTS);
CMD_HANDLER(BuiltinDISTRIB);   // also HISTOGRAM
CMD_HANDLER(BuiltinDISTRIB2D); // also HISTOGRAM2D
CMD_HANDLER(BuiltinMAP);       // map_functions.cpp

// Polynomials, curve differences and sums, block reduction (poly_functions.cpp).
CMD_HANDLER(BuiltinFITPOLY);
CMD_HANDLER(BuiltinPOLY);
CMD_HANDLER(BuiltinDIFFPOLY);
CMD_HANDLER(BuiltinINTPOLY);
CMD_HANDLER(BuiltinDIFF);
CMD_HANDLER(BuiltinINT);
CMD_HANDLER(BuiltinSHRINK);
CMD_HANDLER(BuiltinJOIN);

// Dialog, file-selection and time functions (dialog_functions.cpp).
CMD_HANDLER(BuiltinMSGBOX);
CMD_HANDLER(BuiltinINPUT);
CMD_HANDLER(BuiltinECHO);
CMD_HANDLER(BuiltinPAUSE);
CMD_HANDLER(BuiltinCLS);
CMD_HANDLER(BuiltinSELECTFILES);
CMD_HANDLER(BuiltinSELECTEDFILE);
CMD_HANDLER(BuiltinSELECTEDCOUNT);
CMD_HANDLER(BuiltinFILENAME);
CMD_HANDLER(BuiltinGETFILEINFO);
CMD_HANDLER(BuiltinDELETE);
CMD_HANDLER(BuiltinDATE);
CMD_HANDLER(BuiltinTIME);
CMD_HANDLER(BuiltinCLOCK);

// Interpolation and lookup (lookup_functions.cpp).
CMD_HANDLER(BuiltinIDXIPOL);
CMD_HANDLER(BuiltinLOOKUP);
CMD_HANDLER(BuiltinLOOKUPIPOL);
CMD_HANDLER(BuiltinLOOKUPXPOL);
CMD_HANDLER(BuiltinIPOL);
CMD_HANDLER(BuiltinXPOL);
CMD_HANDLER(BuiltinIPOL2D);

// The error number that FINDSTARS stores for GETERROR (0 before any).
void SetLastStarError(int32_t error);

// Data-set functions (dataset_functions.cpp).
CMD_HANDLER(BuiltinCREATE);
CMD_HANDLER(BuiltinREMOVE);
CMD_HANDLER(BuiltinMOVETO);
CMD_HANDLER(BuiltinSETACTIVE);
CMD_HANDLER(BuiltinGETACTIVE);
CMD_HANDLER(BuiltinX);
CMD_HANDLER(BuiltinY);
CMD_HANDLER(BuiltinZ);
CMD_HANDLER(BuiltinARRAY);
CMD_HANDLER(BuiltinEXCHXY);
CMD_HANDLER(BuiltinMAKELINE);
CMD_HANDLER(BuiltinMAKEGRID);
CMD_HANDLER(BuiltinRASTERIZE);
CMD_HANDLER(BuiltinTRIANGULATE);
CMD_HANDLER(BuiltinVIEW);
CMD_HANDLER(BuiltinADD);

// File, clipboard and document functions (file_functions.cpp).
CMD_HANDLER(BuiltinOPEN);
CMD_HANDLER(BuiltinOPENBIN);
CMD_HANDLER(BuiltinOPENTXT);
CMD_HANDLER(BuiltinOPENXLS);
CMD_HANDLER(BuiltinOPENIMG);
CMD_HANDLER(BuiltinSAVE);
CMD_HANDLER(BuiltinSAVEAS);
CMD_HANDLER(BuiltinSAVETXT);
CMD_HANDLER(BuiltinSAVEXLS);
CMD_HANDLER(BuiltinSAVEIMG);
CMD_HANDLER(BuiltinSETDIRTY);
CMD_HANDLER(BuiltinISDIRTY);
CMD_HANDLER(BuiltinGETFILENAME);
CMD_HANDLER(BuiltinSETFILENAME);
CMD_HANDLER(BuiltinGETCMNT);
CMD_HANDLER(BuiltinSETCMNT);
CMD_HANDLER(BuiltinGETINFO);
CMD_HANDLER(BuiltinOPENDLG);
CMD_HANDLER(BuiltinSAVEDLG);
CMD_HANDLER(BuiltinCOPY);
CMD_HANDLER(BuiltinPASTE);

// Plot functions (plot_functions.cpp).
CMD_HANDLER(BuiltinPLOT);
CMD_HANDLER(BuiltinSELECT);
CMD_HANDLER(BuiltinGETSEL);
CMD_HANDLER(BuiltinADDTOPLOT);
CMD_HANDLER(BuiltinADDDIAG);
CMD_HANDLER(BuiltinADDCURVE);
CMD_HANDLER(BuiltinSETDIAGTEXT);
CMD_HANDLER(BuiltinSETDIAGLAYOUT);
CMD_HANDLER(BuiltinSETAXIS);
CMD_HANDLER(BuiltinSETAXISTEXT);
CMD_HANDLER(BuiltinSETCURVESTYLE);
CMD_HANDLER(BuiltinSETSYMBOL);
CMD_HANDLER(BuiltinSETCURVECOLOR);
CMD_HANDLER(BuiltinSETCOLORCODING);
CMD_HANDLER(BuiltinSETCOLORREF);
CMD_HANDLER(BuiltinSETSTYLES);
CMD_HANDLER(BuiltinSETLEGEND);

// Fit, optics and image functions (window_model_functions.cpp).
CMD_HANDLER(BuiltinFIT);
CMD_HANDLER(BuiltinOPTICS);
CMD_HANDLER(BuiltinSETWEIGHT);
CMD_HANDLER(BuiltinSETSIM);
CMD_HANDLER(BuiltinCALCSIM);
CMD_HANDLER(BuiltinGETSIM);
CMD_HANDLER(BuiltinGETDATA);
CMD_HANDLER(BuiltinSETDATA);
CMD_HANDLER(BuiltinGETMODEL);
CMD_HANDLER(BuiltinSETMODEL);
CMD_HANDLER(BuiltinGETNAME);
CMD_HANDLER(BuiltinGETEQUATION);
CMD_HANDLER(BuiltinGETPARNAME);
CMD_HANDLER(BuiltinGETPARCOUNT);
CMD_HANDLER(BuiltinGETPARAM);
CMD_HANDLER(BuiltinSETPARAM);
CMD_HANDLER(BuiltinGETPARSTR);
CMD_HANDLER(BuiltinSETPARFMT);
CMD_HANDLER(BuiltinSETITERCOUNT);
CMD_HANDLER(BuiltinITERATE);
CMD_HANDLER(BuiltinGETCHISQR);
CMD_HANDLER(BuiltinUNDO);
CMD_HANDLER(BuiltinIMAGE);
CMD_HANDLER(BuiltinSETGRADATION);
CMD_HANDLER(BuiltinFINDSTARS);
CMD_HANDLER(BuiltinADDSTARS);
CMD_HANDLER(BuiltinMATCHSTARS);
CMD_HANDLER(BuiltinMAPIMAGE);
CMD_HANDLER(BuiltinSETRANGE);

// Window functions (window_functions.cpp).
CMD_HANDLER(BuiltinFIND);
CMD_HANDLER(BuiltinSHOW);
CMD_HANDLER(BuiltinCLOSE);
CMD_HANDLER(BuiltinGETTITLE);
CMD_HANDLER(BuiltinSETTITLE);
CMD_HANDLER(BuiltinSHOWTOOLTIP);
CMD_HANDLER(BuiltinSETPOS);
CMD_HANDLER(BuiltinSETSIZE);
CMD_HANDLER(BuiltinSETCOLOR);
CMD_HANDLER(BuiltinSETCOLOR16);
