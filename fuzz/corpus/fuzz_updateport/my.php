<?php
$config->db->host = '127.0.0.1';
$config->db->port = '3306';
$config->db->name = 'tarvo';
$config->db->password = '580917';
